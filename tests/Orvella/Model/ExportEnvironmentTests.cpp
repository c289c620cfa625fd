#include "ModelTestSupport.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "Orvella/Model/Export/ExportBundleViewModel.h"
#include "Orvella/Model/Export/ExportDestination.h"
#include "Orvella/Model/Export/ExportQuarantine.h"
#include "Orvella/Model/Export/ExportWrites.h"
#include "Platform/Log.h"
#include "support/MediaFixtures.h"
#include "support/TestItemIds.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using testing_support::freshItemId;
using testing_support::newItem;

using namespace orvella;
namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The manifest is what makes a folder count as an earlier slideshow. A folder of the same name
// without it is treated as someone else's and is not replaced.
void makeEarlierBundle(const fs::path& folder)
{
    fs::create_directories(folder);
    writeFile(folder / "bundle.json", R"({"format": "orvella.bundle", "format_version": 2})");
}

// Uses lstat so that a link reports its own mode and not its target's. The mask drops the file
// type and keeps the permission bits. The struct starts zeroed, so a missing file reads as mode 0,
// which no expectation here accepts.
mode_t modeOf(const fs::path& path)
{
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mode & 07777;
}

// The mode is set after writing because the umask can take bits away when a file is created; chmod
// sets them exactly.
void writeWithMode(const fs::path& file, std::string_view contents, mode_t mode)
{
    fs::create_directories(file.parent_path());
    writeFile(file, contents);
    ::chmod(file.c_str(), mode);
}

// Collects the messages of the "export" category while it lives. The sink is shared by the whole
// logger and holds a pointer to this object, so keep one capture at a time and do not copy or move
// it.
class LogCapture {
public:
    LogCapture()
    {
        platform::Logger::setSink([this](platform::LogLevel, const std::string& category, const std::string& message) {
            if (category == "export")
                lines.push_back(message);
        });
    }
    // Without this the logger would keep calling into a destroyed object.
    ~LogCapture() { platform::Logger::setSink({}); }
    std::vector<std::string> lines;
};

} // namespace

TEST(ExportDestinationTest, FolderNamesFitEveryFileSystem)
{
    const std::string letters150(150, 'x');
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "Slideshow"},
        {" \t ", "Slideshow"},
        {"a/b:c", "a b c"},
        {"My show...", "My show"},
        {"A  B", "A B"},
        {"con", "_con"},
        {"lpt9", "_lpt9"},
        {"COM10", "COM10"},
        {"??", "Slideshow"},
        {"Mum\n", "Mum"},
        {letters150, std::string(100, 'x')},
        {std::string(99, 'y') + " z", std::string(99, 'y')},
        {"Slideshow", "Slideshow"},
    };
    for (const auto& [title, name] : cases)
        EXPECT_EQ(ExportDestination::folderName(title), name) << title.value_or("(none)");
}

TEST(ExportDestinationTest, ReplacementNoticeNamesWhatIsThere)
{
    TempDir root;
    int accessesBegun = 0;
    int accessesEnded = 0;
    // Each access handed out returns a function that ends it. The two counters show at the end
    // that every look into a folder was closed again, including those that found nothing.
    const auto access = [&](const fs::path&) {
        ++accessesBegun;
        return std::function<void()>([&] { ++accessesEnded; });
    };
    // Stands in for the query to the system, as a test cannot count on a mounted volume with a
    // known name.
    const auto volume = [](bool isVolume, std::optional<std::string> name) {
        return [=](const fs::path&) { return VolumeInfo{isVolume, name}; };
    };
    const auto notice = [&](const fs::path& folder, const std::function<VolumeInfo(const fs::path&)>& info) {
        return ExportDestination::replacementNotice(folder, "Slideshow", access, info);
    };

    const fs::path family = root / "FAMILY";
    makeEarlierBundle(family / "Slideshow");
    EXPECT_EQ(notice(family, volume(true, "FAMILY")), "This replaces the slideshow already on FAMILY.");
    // Appending an empty path adds a trailing slash, which leaves filename() empty. The notice
    // must still find the name FAMILY. It says "in" for a folder and "on" for a volume.
    EXPECT_EQ(notice(family / "", volume(false, std::nullopt)), "This replaces the slideshow already in FAMILY.");

    const fs::path exports = root / "Exports";
    makeEarlierBundle(exports / "Slideshow");
    EXPECT_EQ(notice(exports, volume(false, std::nullopt)), "This replaces the slideshow already in Exports.");

    const fs::path plain = root / "Plain";
    // No manifest here, so the folder is kept and the export moves on to the next free name.
    fs::create_directories(plain / "Slideshow");
    EXPECT_EQ(notice(plain, volume(false, std::nullopt)),
              "A folder called Slideshow is already there, so this will be saved as Slideshow 2.");
    // The search for a name applies the same rule again: Slideshow is passed over, while Slideshow
    // 2 holds an earlier bundle and may be replaced.
    makeEarlierBundle(plain / "Slideshow 2");
    EXPECT_EQ(notice(plain, volume(false, std::nullopt)),
              "A folder called Slideshow is already there, so this replaces the slideshow already saved as "
              "Slideshow 2.");

    const fs::path empty = root / "Empty";
    fs::create_directories(empty);
    EXPECT_EQ(notice(empty, volume(false, std::nullopt)), std::nullopt);
    EXPECT_EQ(ExportDestination::replacementNotice(empty, "", access, volume(false, std::nullopt)), std::nullopt);
    EXPECT_EQ(accessesBegun, accessesEnded);

    // The root has neither a volume name nor a last path component, so the sentence does without a
    // name.
    EXPECT_EQ(ExportDestination::replacementSentence("/", true, std::nullopt),
              "This replaces the slideshow already there.");
}

TEST(ExportDestinationTest, TheRootOfTheSystemIsAVolumeWithoutName)
{
    const VolumeInfo root = ExportDestination::volumeInfo("/");
    EXPECT_TRUE(root.isVolume);
    EXPECT_EQ(root.volumeName, std::nullopt);
    TempDir folder;
    // A path that does not exist must come back as "not a volume" rather than as an exception.
    EXPECT_FALSE(ExportDestination::volumeInfo(folder / "missing").isVolume);
    // An unknown capacity turns into 0 here and fails the check like a full disk would.
    EXPECT_TRUE(ExportDestination::availableCapacity(folder.path()).value_or(0) > 0);
}

TEST(QuarantineTest, CountsRefusalsAndCarriesOn)
{
    TempDir bundle;
    writeFile(bundle / "a", "x");
    fs::create_directories(bundle / ".hidden" / "inner");
    writeFile(bundle / ".hidden" / "inner" / "b", "x");
    fs::create_symlink(bundle / "a", bundle / "link");

    LogCapture log;
    std::vector<fs::path> visited;
    // The callback replaces the real change to each item, so refusals can be produced without
    // special permissions or a read-only disk. A default result counts as visited but as neither
    // refused nor fixed.
    const auto clearing = Quarantine::clearRecursively(bundle.path(), [&](const fs::path& path) {
        visited.push_back(path);
        if (path.filename() == "a")
            return QuarantineRemoval{QuarantineRemoval::Kind::refused, EACCES};
        if (path.filename() == "b")
            return QuarantineRemoval{QuarantineRemoval::Kind::refused, EROFS};
        if (path.filename() == "inner")
            return QuarantineRemoval{QuarantineRemoval::Kind::removed};
        return QuarantineRemoval{};
    });
    EXPECT_EQ(visited.front(), bundle.path());
    // The link is visited as an item of its own and hidden folders are entered. Reaching all six
    // shows that a refusal does not end the walk.
    EXPECT_EQ(visited.size(), 6u); // the root, a, link, .hidden, inner, b
    EXPECT_EQ(clearing.items, 6);
    EXPECT_EQ(clearing.refused, 2);
    EXPECT_EQ(clearing.fixed, 1);
    // Directory order is unspecified, so either refusal may come first; the log line below is
    // built from whichever did.
    EXPECT_TRUE(clearing.firstError == EACCES || clearing.firstError == EROFS);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Execute bits could not be restored on 2 of 6 items (errno " +
                                std::to_string(clearing.firstError) + ")");

    // An empty folder still counts as one item, because the walk includes its root.
    TempDir clean;
    log.lines.clear();
    EXPECT_EQ(Quarantine::clearRecursively(clean.path(), [](const fs::path&) { return QuarantineRemoval{}; }).refused,
              0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Player checked under " + clean.path().string() +
                                                  " (1 items): execute bits restored on 0."});
}

TEST(QuarantineTest, RestoresExecuteBitsOnThePlayersProgramsOnly)
{
    TempDir bundle;
    const fs::path payload = bundle / "player" / "linux-x86_64" / "Tavrel";
    struct Case {
        const char* name;
        fs::path file;
        std::string contents;
        mode_t before;
        mode_t after;
    };
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF is one. These four bytes open every ELF file.
    const std::string elf = std::string("\x7f" "ELF", 4) + "rest";
    // A file qualifies by place and by content: it lies under player or the launcher's folder and
    // begins with the ELF bytes or "#!". Execute is then added wherever read is set, so 0644
    // becomes 0755, while 0600 becomes 0700 and stays closed to others. Programs among the photos
    // or media keep their mode.
    const Case cases[] = {
        {"program without bits", payload / "bin" / "Tavrel", elf, 0644, 0755},
        {"owner-only program", payload / "bin" / "helper", elf, 0600, 0700},
        {"launcher script", bundle / "Tavrel" / "Tavrel", "#!/bin/sh\nexit 0\n", 0644, 0755},
        {"already executable", payload / "Tavrel", "#!/bin/sh\n", 0755, 0755},
        {"data file", payload / "bin" / "qt.conf", "[Paths]\n", 0644, 0644},
        {"script among the photos", bundle / "originals" / "x.jpg", "#!/bin/sh\n", 0644, 0644},
        {"program among the media", bundle / "media" / "y", elf, 0644, 0644},
    };
    for (const auto& testCase : cases)
        writeWithMode(testCase.file, testCase.contents, testCase.before);
    fs::create_symlink("bin/Tavrel", payload / "link");

    const auto clearing = Quarantine::clearBundle(bundle.path(), "Tavrel");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(modeOf(testCase.file), testCase.after);
    }
    // The first three rows change. The file that was already executable is not counted, nor is the
    // program counted again through the link.
    EXPECT_EQ(clearing.fixed, 3);
    EXPECT_EQ(clearing.refused, 0);
    EXPECT_TRUE(fs::is_symlink(payload / "link"));
}

TEST(ExportEnvironmentTest, LiveExportWithPlayerKeepsItsProgramsRunnable)
{
    model_testing::StorageFixture storage;
    TempDir work;
    // A small payload whose launcher lost its execute bit, as a copy through a stick can do.
    const fs::path resources = work / "resources";
    const fs::path player = resources / "PortablePlayer" / "Tavrel";
    writeWithMode(player / "Tavrel", "#!/bin/sh\nexit 0\n", 0644);
    writeWithMode(player / "bin" / "Tavrel", std::string("\x7f" "ELF", 4) + "payload", 0755);
    const fs::path photos = work / "photos";
    fs::create_directories(photos);
    std::vector<engine::ImageItem> items;
    for (int index = 0; index < 2; ++index) {
        const fs::path photo = photos / ("photo" + std::to_string(index) + ".jpg");
        // Widths of 64 and 65 pixels make the two photos differ in content.
        media_fixtures::writeBytes(photo, media_fixtures::encoded(media_fixtures::quadrantImage({64 + index, 48}), "jpg"));
        items.emplace_back(freshItemId(), photo, photo.filename().string(), index);
    }
    const fs::path stick = work / "stick";
    fs::create_directories(stick);

    ExportBundleViewModel model({items, EnginePlan(ShellConfig::defaults(BrandProfile{}), BrandProfile{}), CustomerBranding{}, std::nullopt,
                                 "Orvella", "2.1.0"},
                                OrvellaExportEnvironment::live(resources, platform::Clock::current()));
    ASSERT_TRUE(model.includesPlayer());
    EXPECT_GT(model.estimate().playerBytes, 0);
    model.setDestination(stick);
    ASSERT_TRUE(model.canExport()) << (model.capacity().messages.empty() ? "" : model.capacity().messages[0]);
    model.startExport();
    // The stage and the files are settled only once the writes are idle, so the checks must not
    // move above this line.
    ExportWrites::waitForIdle();

    ASSERT_EQ(model.stage(), ExportBundleViewModel::Stage::finished) << model.failureMessage().value_or("");
    const fs::path bundle = stick / "Slideshow";
    EXPECT_EQ(model.exportedBundleURL(), bundle);
    EXPECT_EQ(model.finishedDestinationText(), "Saved in " + bundle.string() + ".");
    EXPECT_TRUE(fs::exists(bundle / engine::BundleFormat::manifestFileName));
    // Masking with 0111 tests the execute bits alone. This launcher went in as 0644, so the export
    // itself must have added them.
    EXPECT_EQ(modeOf(bundle / "player" / "linux-x86_64" / "Tavrel" / "Tavrel") & 0111, 0111u);
    EXPECT_EQ(modeOf(bundle / "Tavrel" / "Tavrel") & 0111, 0111u);
    EXPECT_EQ(model.summaryLines().front().substr(0, 8), "2 items,");

    // A second export into the same stick replaces the first, and says so beforehand.
    ExportBundleViewModel again({items, EnginePlan(ShellConfig::defaults(BrandProfile{}), BrandProfile{}), CustomerBranding{}, std::nullopt,
                                 "Orvella", "2.1.0"},
                                OrvellaExportEnvironment::live(resources, platform::Clock::current()));
    // This model has exported nothing itself; the notice comes from what the first run left in the
    // folder. It reads "in stick" because a temporary folder is not a volume.
    again.setDestination(stick);
    EXPECT_EQ(again.replaceNotice(), "This replaces the slideshow already in stick.");
}

// A video larger than a FAT stick takes in one file would fail minutes into the copy; the
// assessment names it first and the export does not start. The stick is this machine's own
// folder reported as FAT; the video is sparse.
TEST(ExportEnvironmentTest, AFileTooLargeForAFatStickIsNamedAndTheExportDoesNotStart)
{
    model_testing::StorageFixture storage;
    TempDir work;
    const fs::path photos = work / "photos";
    fs::create_directories(photos);
    const fs::path photo = photos / "photo.jpg";
    media_fixtures::writeBytes(photo, media_fixtures::encoded(media_fixtures::quadrantImage({64, 48}), "jpg"));
    const fs::path video = photos / "service.mp4";
    // The file has to exist before resize_file can extend it. 4,294,967,296 bytes is one more than
    // FAT allows.
    std::ofstream(video, std::ios::binary).close();
    fs::resize_file(video, 4'294'967'296);
    std::vector<engine::ImageItem> items{newItem(photo, "photo.jpg", 0), newItem(video, "service.mp4", 1)};
    const fs::path stick = work / "stick";
    fs::create_directories(stick);

    auto environment = OrvellaExportEnvironment::live(work / "resources", platform::Clock::current());
    // Copied before the member is replaced below. A wrapper that called environment.inspect itself
    // would end up calling itself without end.
    const auto inspect = environment.inspect;
    environment.inspect = [inspect](const fs::path& folder) {
        auto facts = inspect(folder);
        facts.fileSystem = "vfat";
        // Plenty of room, so that the size of the single file is the only possible reason to
        // block, whatever the test machine has free.
        facts.availableFreeBytes = std::int64_t(1) << 40;
        return facts;
    };
    ExportBundleViewModel model({items, EnginePlan(ShellConfig::defaults(BrandProfile{}), BrandProfile{}), CustomerBranding{}, std::nullopt,
                                 "Orvella", "2.1.0"},
                                environment);
    model.setDestination(stick);
    EXPECT_EQ(model.capacity().severity, ExportCapacitySeverity::blocked);
    EXPECT_EQ(model.capacity().messages,
              std::vector<std::string>{"service.mp4 is larger than the 4 GB one file can be on this drive. Take it out "
                                       "of the folders or choose another destination."});
    EXPECT_FALSE(model.canExport());
    // Starting in spite of canExport() being false must do nothing. Waiting for idle gives a
    // wrongly started write time to show up in the folder.
    model.startExport();
    ExportWrites::waitForIdle();
    EXPECT_EQ(model.stage(), ExportBundleViewModel::Stage::configuring);
    EXPECT_TRUE(fs::is_empty(stick));

    // One byte less fits the stick.
    fs::resize_file(video, 4'294'967'295);
    // Setting the same folder again makes the model assess anew, and the video's size is taken
    // from the disk as it is now.
    model.setDestination(stick);
    EXPECT_TRUE(model.capacity().messages.empty());
    EXPECT_TRUE(model.canExport());
}
