/*
 * Builds small folder trees on disk, scans them and compares the totals for images, videos and
 * zero-byte videos. Folder tests go through one helper that waits for the scan, so files and
 * permissions can be changed safely around it; the photo library test calls the scanner directly.
 */
#include "DisplayEngine/Unshipped/MediaCountScanner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace engine;
using testing_support::writeFile;

namespace {

// Blocks on get() until the scan on the shared queue is done.
MediaCounts count(const std::filesystem::path& folder)
{
    return MediaCountScanner::countMedia(folder, platform::ThreadTaskQueue::shared()).get();
}

TEST(MediaCountScannerTest, EmptyFolderCountsNothing)
{
    testing_support::TempDir folder;
    EXPECT_EQ(count(folder.path()), MediaCounts::empty);
    // A missing path and a plain file given as the root both yield empty counts instead of an
    // exception from get().
    EXPECT_EQ(count(folder / "missing"), MediaCounts::empty);
    writeFile(folder / "file.txt", "x");
    EXPECT_EQ(count(folder / "file.txt"), MediaCounts::empty);
}

TEST(MediaCountScannerTest, CountsByExtensionAndListsEmptyVideos)
{
    testing_support::TempDir folder;
    writeFile(folder / "a.JPG", "x");
    writeFile(folder / "b.jpeg", "x");
    writeFile(folder / "c.MOV", "movie");
    writeFile(folder / "d.mp4", "");
    writeFile(folder / "notes.txt", "x");
    const MediaCounts counts = count(folder.path());
    EXPECT_EQ(counts.images, 2);
    // Just c.MOV counts: d.mp4 has zero bytes, so it is listed by name instead.
    EXPECT_EQ(counts.videos, 1);
    EXPECT_EQ(counts.livePhotos, 0);
    EXPECT_EQ(counts.unreadableVideoNames, std::vector<std::string>{"d.mp4"});
    EXPECT_EQ(counts.unreadableVideoCount(), 1);
}

TEST(MediaCountScannerTest, WalksEverySubfolderIncludingHiddenOnes)
{
    testing_support::TempDir folder;
    writeFile(folder / "sub" / "deeper" / "x.png", "x");
    writeFile(folder / ".hidden" / "y.heic", "x");
    writeFile(folder / ".IMG_1.jpg", "x");
    writeFile(folder / "Album.photoslibrary" / "z.raf", "x");
    writeFile(folder / "clip.MKV", "movie");
    writeFile(folder / "one" / "empty.webm", "");
    writeFile(folder / "two" / "empty.webm", "");
    std::filesystem::create_directories(folder / "folder.avi"); // named like a video: counted as one
    std::filesystem::create_directory_symlink(folder / "sub", folder / "link");

    const MediaCounts counts = count(folder.path());
    // x.png, y.heic, .IMG_1.jpg and z.raf make 4; following the symlink to sub would count x.png
    // again and give 5.
    EXPECT_EQ(counts.images, 4);
    EXPECT_EQ(counts.videos, 2);
    // Bare file names are kept without their folder, and duplicates are not merged.
    EXPECT_EQ(counts.unreadableVideoNames, (std::vector<std::string>{"empty.webm", "empty.webm"}));
}

TEST(MediaCountScannerTest, UnreadableSubfoldersAreSkipped)
{
    // Mode 0 does not stop root, so b.jpg would raise the total to 3.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    testing_support::TempDir folder;
    writeFile(folder / "a.jpg", "x");
    writeFile(folder / "locked" / "b.jpg", "x");
    writeFile(folder / "z" / "c.jpg", "x");
    ::chmod((folder / "locked").c_str(), 0);
    const MediaCounts counts = count(folder.path());
    ::chmod((folder / "locked").c_str(), 0755);
    // a.jpg and z/c.jpg remain: a locked folder loses its own files without ending the walk.
    EXPECT_EQ(counts.images, 2);
}

TEST(MediaCountScannerTest, PhotoLibraryAnswersAsNotAuthorised)
{
    StorageFolder library{.id = "all_photos", .provider = "photos", .path = "", .name = "Photos", .imageCount = 120};
    // The 120 comes from the stored imageCount; without it, the result is empty.
    EXPECT_EQ(MediaCountScanner::countMedia(library).get(), (MediaCounts{120, 0, 0, {}}));
    library.imageCount.reset();
    EXPECT_EQ(MediaCountScanner::countMedia(library).get(), MediaCounts::empty);
}

} // namespace
