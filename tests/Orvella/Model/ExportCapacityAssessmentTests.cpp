/*
 * Grades an export before it starts: a size estimate and the facts about a destination go in, a
 * severity and the sentences for the user come out. The helpers build both inputs from plain
 * numbers, so a table row states little beyond what it is about. Both tables run through one loop
 * that compares the severity and the whole message list, so the order and absence of messages
 * count as much as their wording. The expected texts contain formatted numbers, which is why each
 * test pins the locale first.
 */
#include "Orvella/Model/Export/ExportCapacityAssessment.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvella;

namespace {

constexpr const char* missingFolderMessage = "That folder doesn’t exist. Choose another destination.";
constexpr const char* unwritable = "Couldn’t write to that folder. Choose another destination.";

// The defaults keep a row quiet: 10 items stay far below the 20,000 mark, and a manifest of 0
// bytes cannot exceed the reader's limit.
engine::BundleSizeEstimate estimateOf(std::int64_t bytes, std::int64_t items = 10, std::int64_t manifestBytes = 0)
{
    engine::BundleSizeEstimate estimate;
    estimate.imageCount = items;
    estimate.derivativeBytes = bytes;
    estimate.manifestBytes = manifestBytes;
    return estimate;
}

// The default flags describe a usable folder, so a row about room alone has to give just the free
// bytes.
engine::BundleDestinationInfo destination(std::int64_t freeBytes, bool exists = true, bool writable = true)
{
    return engine::BundleDestinationInfo("/media/stick", exists, writable, freeBytes, "vfat");
}

using LocaleGuard = testing_support::ScopedLocale;

struct CapacityCase {
    const char* name;
    engine::BundleSizeEstimate estimate;
    engine::BundleDestinationInfo destination;
    ExportCapacitySeverity severity;
    std::vector<std::string> messages;
};

void expectGrades(const std::vector<CapacityCase>& cases)
{
    for (const auto& testCase : cases) {
        // Puts the row's name into a failure report, since all rows fail on the same two lines
        // below.
        SCOPED_TRACE(testCase.name);
        const auto result = ExportCapacityAssessment::assess(testCase.estimate, testCase.destination);
        EXPECT_EQ(result.severity, testCase.severity);
        EXPECT_EQ(result.messages, testCase.messages);
    }
}

} // namespace

TEST(ExportCapacityAssessmentTest, GradesRoomAndItemCount)
{
    // "25,000" and "1.1 MB" are the en_US forms of these numbers. The guard needs a variable name,
    // or it would end with this statement instead of with the test.
    LocaleGuard english("en_US");
    const std::int64_t needed = 1'000'000;
    // The recommendation is the need plus 15 percent: 1,000,000 + 150,000.
    const std::int64_t recommended = 1'150'000;
    // Units go in steps of 1024: 1,150,000 bytes is 1.097 MB, shown as 1.1, and 999,999 bytes is
    // 976.6 KB, shown as 977. The sentence quotes the recommended amount; the bare need would also
    // round to 977 KB and look as if it fitted.
    const std::string room = "Not enough room: this slideshow needs about 1.1 MB and 977 KB is free. Free up space "
                             "or choose another destination.";
    const std::string tight = "This will be tight: about 1.1 MB is recommended and 977 KB is free. Sizes are "
                              "estimated, so the export may run out of room.";
    const auto limit = std::int64_t(engine::BundleFormat::maxManifestBytes);
    // The suggested maximum follows from scaling the item count to the limit: 25,000 × limit /
    // (limit + 1) is just under 25,000 and rounds down to 24,999.
    const std::string tooMany = "25,000 items are too many for one bundle: its list of items would be about 64 MB, "
                                "and a player opens at most 64 MB. Export at most about 24,999 items, or split them "
                                "into several bundles.";
    const std::string many = "25,000 items is above the 20,000 this format is tested at. It should still work, but "
                             "it may be slow to copy and slow to browse.";
    // The rows fix the order of the checks. A missing or unwritable folder yields its one message
    // and hides the rest, even with 25,000 items. Otherwise the message about room comes first,
    // then the one about the item count. A manifest over the limit replaces the "tested at"
    // warning rather than adding to it. The manifest's size does not count towards the room
    // needed: at exactly the limit, 1,150,000 free bytes still bring no complaint about room.
    expectGrades({
        {"missing folder, many items", estimateOf(needed, 25'000), destination(0, false, false),
         ExportCapacitySeverity::blocked, {missingFolderMessage}},
        {"existence before writability", estimateOf(needed), destination(needed * 2, false, false),
         ExportCapacitySeverity::blocked, {missingFolderMessage}},
        {"not writable", estimateOf(needed, 25'000), destination(needed * 2, true, false),
         ExportCapacitySeverity::blocked, {unwritable}},
        {"one byte short", estimateOf(needed), destination(needed - 1), ExportCapacitySeverity::blocked, {room}},
        {"exactly the need", estimateOf(needed), destination(needed), ExportCapacitySeverity::warning, {tight}},
        {"exactly the recommendation", estimateOf(needed), destination(recommended), ExportCapacitySeverity::ok, {}},
        {"20,000 items", estimateOf(needed, 20'000), destination(recommended), ExportCapacitySeverity::ok, {}},
        {"short and many items", estimateOf(needed, 25'000), destination(needed - 1),
         ExportCapacitySeverity::blocked, {room, many}},
        {"a manifest of exactly the reader's limit", estimateOf(needed, 25'000, limit), destination(recommended),
         ExportCapacitySeverity::warning, {many}},
        {"a manifest one byte over it", estimateOf(needed, 25'000, limit + 1), destination(recommended),
         ExportCapacitySeverity::blocked, {tooMany}},
        {"short and a manifest over the limit", estimateOf(needed, 25'000, limit + 1), destination(needed - 1),
         ExportCapacitySeverity::blocked, {room, tooMany}},
    });

    // The first count above the tested 20,000, which itself still grades as ok in the table.
    const auto crowded = ExportCapacityAssessment::assess(estimateOf(needed, 20'001), destination(recommended));
    EXPECT_EQ(crowded.severity, ExportCapacitySeverity::warning);
    // Stops the test here if the list is empty, before the next line indexes it.
    ASSERT_EQ(crowded.messages.size(), 1u);
    EXPECT_EQ(crowded.messages[0].substr(0, 32), "20,001 items is above the 20,000");
}

TEST(ExportCapacityAssessmentTest, NamesFilesLargerThanTheDriveTakesInOneFileAndBlocks)
{
    LocaleGuard english("en_US");
    // The largest file FAT32 can hold: 2^32 - 1 bytes, since it stores a file's size in 32 bits.
    const std::int64_t limit = 4'294'967'295;
    const auto withCopies = [](std::vector<std::pair<const char*, std::int64_t>> files) {
        auto estimate = estimateOf(1'000'000);
        for (const auto& [name, bytes] : files)
            estimate.largeCopies.push_back({std::filesystem::path("/photos/Mum") / name, bytes});
        return estimate;
    };
    // 2^40 free bytes rule out a message about room unless a row asks for one. A null name stands
    // for a file system that could not be determined.
    const auto on = [](const char* fileSystem, std::int64_t freeBytes = std::int64_t(1) << 40) {
        auto info = destination(freeBytes);
        info.fileSystem = fileSystem ? std::optional<std::string>(fileSystem) : std::nullopt;
        return info;
    };
    const std::string one = "service.mp4 is larger than the 4 GB one file can be on this drive. Take it out of the "
                            "folders or choose another destination.";
    // Only files above the limit are named, so small.mov at exactly the limit is left out. Up to
    // three names are spelled out and the rest counted: five files give three names "and 2 more
    // files". The file system's name is matched regardless of case, and an unknown one does not
    // block. When room is short too, that message precedes the one about files.
    expectGrades({
        {"one byte over, on FAT", withCopies({{"service.mp4", limit + 1}}), on("vfat"), ExportCapacitySeverity::blocked,
         {one}},
        {"named in capitals", withCopies({{"service.mp4", limit + 1}}), on("MSDOS"), ExportCapacitySeverity::blocked,
         {one}},
        {"exactly the limit", withCopies({{"service.mp4", limit}}), on("vfat"), ExportCapacitySeverity::ok, {}},
        {"exFAT takes it", withCopies({{"service.mp4", 3 * limit}}), on("exfat"), ExportCapacitySeverity::ok, {}},
        {"unknown file system", withCopies({{"service.mp4", 3 * limit}}), on(nullptr), ExportCapacitySeverity::ok, {}},
        {"two", withCopies({{"a.mp4", limit + 1}, {"small.mov", limit}, {"b.mov", 2 * limit}}), on("fat32"),
         ExportCapacitySeverity::blocked,
         {"a.mp4 and b.mov are larger than the 4 GB one file can be on this drive. Take them out of the folders or "
          "choose another destination."}},
        {"five", withCopies({{"a.mp4", limit + 1}, {"b.mp4", limit + 1}, {"c.mp4", limit + 1}, {"d.mp4", limit + 1},
                             {"e.mp4", limit + 1}}),
         on("vfat"), ExportCapacitySeverity::blocked,
         {"a.mp4, b.mp4, c.mp4 and 2 more files are larger than the 4 GB one file can be on this drive. Take them out "
          "of the folders or choose another destination."}},
        {"short of room as well", withCopies({{"service.mp4", limit + 1}}), on("vfat", 10), ExportCapacitySeverity::blocked,
         {"Not enough room: this slideshow needs about 1.1 MB and 10 B is free. Free up space or choose another "
          "destination.",
          one}},
    });
}
