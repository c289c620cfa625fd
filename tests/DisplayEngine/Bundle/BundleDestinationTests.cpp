/*
 * Checks whether a place can take a bundle and how many bytes the bundle will need. A folder is
 * inspected for existence, write access, free space and file system type, and the type decides how
 * large a single file may be. The estimator adds up needs from the source files, the wish for
 * originals and an optional player folder. The two meet in canHold, which compares the free space
 * with the estimated total plus margin. Real folders and mounts are used, along with sparse files
 * of exact length.
 */
#include "DisplayEngine/Bundle/BundleDestination.h"
#include "DisplayEngine/Bundle/BundlePlayerPayload.h"
#include "DisplayEngine/Bundle/BundleSizeEstimator.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Closing the stream leaves an empty file, which is then extended to the wanted length. Where the
// file system supports holes, even a file above 4 GB takes almost no disk space, yet file_size
// reports its full length.
void sparseFile(const fs::path& file, std::uintmax_t size)
{
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, size);
}

TEST(BundleDestination, InspectsAWritableFolderAndLeavesNoProbe)
{
    TempDir folder;
    const auto info = BundleDestination::inspect(folder.path());
    EXPECT_EQ(info.path, folder.path().string());
    EXPECT_TRUE(info.exists);
    EXPECT_TRUE(info.isWritable);
    EXPECT_GT(info.availableFreeBytes, 0);
    // The type depends on the machine that runs the test, so only its presence is checked.
    EXPECT_TRUE(info.fileSystem);
    // Whatever inspect creates to test write access must be gone again when it returns.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(BundleDestination, AFileOrAnUnwritableFolderIsNoDestination)
{
    TempDir folder;
    writeFile(folder / "stick", "a file");
    // A regular file is reported as not existing, because only a folder can be a destination.
    const auto file = BundleDestination::inspect(folder / "stick");
    EXPECT_FALSE(file.exists);
    EXPECT_FALSE(file.isWritable);

    const auto missing = BundleDestination::inspect(folder / "gone");
    EXPECT_FALSE(missing.exists);
    EXPECT_FALSE(missing.isWritable);
    // Inspecting a path must not create it.
    EXPECT_FALSE(fs::exists(folder / "gone"));

    // Not even the superuser can create a file in /proc.
    const auto proc = BundleDestination::inspect("/proc");
    EXPECT_TRUE(proc.exists);
    EXPECT_FALSE(proc.isWritable);
    EXPECT_EQ(proc.fileSystem, "proc");
}

TEST(BundleDestination, ReadsTheFileSystemTypeFromTheMountTable)
{
    // The path lies below the mount point, so the lookup has to find the mount that contains it
    // and not just an equal entry.
    EXPECT_EQ(fileSystemTypeName("/proc/self"), "proc");
    EXPECT_EQ(fileSystemTypeName("/sys"), "sysfs");
    // The root mount would contain this path, but a path that does not exist gets no type at all.
    EXPECT_FALSE(fileSystemTypeName("/no/such/path"));
}

TEST(BundleDestination, FatRulesAndRoomForAnEstimate)
{
    // The default free space equals the total with margin of the estimate further down, which puts
    // the room check exactly on its limit.
    const auto named = [](std::optional<std::string> type, std::int64_t freeBytes = 607'374'800) {
        return BundleDestinationInfo("/media/stick", true, true, freeBytes, std::move(type));
    };
    EXPECT_TRUE(named("vfat").isFAT());
    EXPECT_TRUE(named("MSDOS").isFAT());
    EXPECT_TRUE(named("fat32").isFAT());
    // The name contains "fat", yet exFAT has no such file size limit, so matching on part of the
    // name would be wrong here. Upper and lower case make no difference, as MSDOS shows.
    EXPECT_FALSE(named("exfat").isFAT());
    EXPECT_FALSE(named(std::nullopt).isFAT());
    // This is 2^32 - 1, the largest length that a FAT directory entry can record.
    EXPECT_EQ(named("vfat").maxFileBytes(), 4'294'967'295);
    EXPECT_FALSE(named("exfat").maxFileBytes());

    BundleSizeEstimate estimate;
    estimate.derivativeBytes = 528'152'000;  // with margin: 607,374,800
    // Space that fits to the byte is enough, and one byte less is not. The second value is the
    // number of bytes needed and is the same in both answers.
    EXPECT_EQ(named("vfat").canHold(estimate), std::make_pair(true, std::int64_t(607'374'800)));
    EXPECT_EQ(named("vfat", 607'374'799).canHold(estimate), std::make_pair(false, std::int64_t(607'374'800)));

    // Given a path alone, the record describes a place that cannot be used, so a caller that fills
    // in nothing more does not get a false yes.
    const BundleDestinationInfo bare("/x");
    EXPECT_FALSE(bare.exists);
    EXPECT_FALSE(bare.isWritable);
    EXPECT_EQ(bare.availableFreeBytes, 0);
    EXPECT_FALSE(bare.fileSystem);
}

TEST(BundleSizeEstimator, CountsFromFileSizesAlone)
{
    TempDir folder;
    std::vector<fs::path> sources;
    for (int index = 0; index < 100; ++index) {
        sources.push_back(folder / ("photo" + std::to_string(index) + ".jpg"));
        sparseFile(sources.back(), 3'000'000);
    }
    for (const char* name : {"a.MOV", "b.mkv"}) {
        sources.push_back(folder / name);
        sparseFile(sources.back(), 50'000'000);
    }
    sources.push_back(folder / "deleted.jpg");  // listed, then gone

    // The sources hold 100 * 3,000,000 + 2 * 50,000,000 = 400,000,000 bytes, and the deleted photo
    // adds neither bytes nor a count. With originals the videos count twice, as playable copies
    // and as originals: 28,152,000 + 100,000,000 + 400,000,000 = 528,152,000. The margin is 15
    // percent of that, 79,222,800, which gives 607,374,800.
    const auto estimate = BundleSizeEstimator::estimate(sources, true, std::nullopt);
    EXPECT_EQ(estimate.imageCount, 100);
    EXPECT_EQ(estimate.videoCount, 2);
    EXPECT_EQ(estimate.sourceBytes, 400'000'000);
    EXPECT_EQ(estimate.derivativeBytes, 28'152'000);
    EXPECT_EQ(estimate.videoBytes, 100'000'000);
    EXPECT_EQ(estimate.originalBytes, 400'000'000);
    EXPECT_EQ(estimate.playerBytes, 0);
    EXPECT_EQ(estimate.totalBytes(), 528'152'000);
    EXPECT_EQ(estimate.totalWithMargin(), 607'374'800);
    EXPECT_TRUE(estimate.includesOriginals);

    const auto withoutOriginals = BundleSizeEstimator::estimate(sources, false, std::nullopt);
    EXPECT_EQ(withoutOriginals.originalBytes, 0);
    EXPECT_FALSE(withoutOriginals.includesOriginals);
}

// Only what is copied unchanged can be too large for a FAT stick: videos always, photos when
// their originals travel too. Sparse files stand for the real ones.
TEST(BundleSizeEstimator, ListsTheCopiesLargerThanAFatVolumeTakesInOneFile)
{
    TempDir folder;
    const std::int64_t limit = 4'294'967'295;
    struct Source {
        const char* name;
        std::int64_t bytes;
    };
    // One video is a byte over the limit and one sits exactly on it, which still fits. The photo
    // is over the limit too, but matters only when originals are copied.
    const Source sources[] = {{"service.mp4", limit + 1}, {"exact.mov", limit}, {"scan.tiff", limit + 1000},
                              {"small.mkv", 1000}};
    std::vector<fs::path> files;
    for (const auto& source : sources) {
        files.push_back(folder / source.name);
        sparseFile(files.back(), std::uintmax_t(source.bytes));
    }
    // The large files are listed in the order of the sources.
    const auto withOriginals = BundleSizeEstimator::estimate(files, true, std::nullopt);
    EXPECT_EQ(withOriginals.largeCopies, (std::vector<BundleSizeEstimate::LargeFile>{
                                             {folder / "service.mp4", limit + 1}, {folder / "scan.tiff", limit + 1000}}));
    // Without originals a photo travels only as its reduced copies, so the big scan drops out of
    // the list while the big video stays.
    const auto mediaOnly = BundleSizeEstimator::estimate(files, false, std::nullopt);
    EXPECT_EQ(mediaOnly.largeCopies, (std::vector<BundleSizeEstimate::LargeFile>{{folder / "service.mp4", limit + 1}}));
    // The sum is 8,589,935,591, which needs 64-bit counting.
    EXPECT_EQ(mediaOnly.videoBytes, 2 * limit + 1 + 1000);
}

TEST(BundleSizeEstimator, CountsThePlayerAsTheWriterCopiesIt)
{
    TempDir folder;
    // One file lies a level deeper than the other, so the expected 1000 bytes are reached only if
    // subfolders are counted.
    writeFile(folder / "PortablePlayer" / "Tavrel" / "tavrel", std::string(700, 'x'));
    writeFile(folder / "PortablePlayer" / "notes.txt", std::string(300, 'y'));
    EXPECT_EQ(BundleSizeEstimator::folderBytes(folder / "PortablePlayer"), 1000);
    // The payload once, and the small launcher that stands for the entry in its platform folder.
    const auto estimate = BundleSizeEstimator::estimate({}, false, folder / "PortablePlayer");
    // The launcher's size is taken from the function that produces its text, so a change of
    // wording there does not break this test.
    EXPECT_EQ(estimate.playerBytes,
              1000 + std::int64_t(BundlePlayerPayload::forwardingLauncher("Tavrel", true).size()));
    // A folder that is not there counts as 0 bytes and raises no error.
    EXPECT_EQ(BundleSizeEstimator::folderBytes(folder / "missing"), 0);
}

TEST(BundleSizeEstimator, FlagsMoreItemsThanTested)
{
    BundleSizeEstimate estimate;
    estimate.imageCount = 19'999;
    estimate.videoCount = 1;
    // Images and videos are counted together. 19,999 + 1 = 20,000 is still within the tested
    // number, and 20,001 is the first to be flagged.
    EXPECT_FALSE(estimate.exceedsTestedItemCount());
    estimate.videoCount = 2;
    EXPECT_TRUE(estimate.exceedsTestedItemCount());
    EXPECT_EQ(BundleSizeEstimate{}, BundleSizeEstimate{});
}

TEST(BundlePlayerPayload, FindsAPlayerFolderThatHoldsSomething)
{
    TempDir resources;
    EXPECT_FALSE(BundlePlayerPayload::payloadDirectory(resources.path()));
    // A folder that holds nothing but this macOS bookkeeping file still counts as empty.
    writeFile(resources / "PortablePlayer" / ".DS_Store", "");
    EXPECT_FALSE(BundlePlayerPayload::payloadDirectory(resources.path()));
    writeFile(resources / "PortablePlayer" / "Tavrel" / "tavrel", "x");
    EXPECT_EQ(BundlePlayerPayload::payloadDirectory(resources.path()), resources / "PortablePlayer");

    // A second folder is needed because the name PortablePlayer is already taken by a directory in
    // the first.
    TempDir other;
    writeFile(other / "PortablePlayer", "a file, not a folder");
    EXPECT_FALSE(BundlePlayerPayload::payloadDirectory(other.path()));
}

} // namespace
