/*
 * Checks which files LibraryScanner::scan lists from chosen folders, and what it records about
 * them. The fixture lays out a real directory tree holding ten listable photos and two videos
 * among names, links and pipes that must be skipped; the tests scan it or a folder of their own
 * and look items up by relative path through byPath. Scans draw item ids from one source per
 * fixture, take a map of folders that are already open, and report those they could not reach in
 * missingFolders.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/FolderBookmark.h"
#include "Orvella/Model/Library/LibraryScanner.h"
#include "Platform/Imaging/ImageDecoder.h"

#include <QImage>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvella;
using testing_support::writeFile;

namespace {

class LibraryScanTest : public ::testing::Test {
protected:
    LibraryScanTest()
    {
        const auto root = library();
        writeFile(root / "top.jpg", "jpeg");
        writeFile(root / "photo.JPG", "jpeg");
        // Of this pair, only scan.tiff is expected in the listing.
        writeFile(root / "scan.tif", "tiff");
        writeFile(root / "scan.tiff", "tiff");
        writeFile(root / "notes.txt", "text");
        writeFile(root / "clip.mov", "video");
        writeFile(root / "old.avi", "video");
        writeFile(root / ".hidden.jpg", "jpeg");
        writeFile(root / ".hidden folder" / "inside.jpg", "jpeg");
        writeFile(root / "still.gif", "GIF89a");
        // The length is passed because the bytes contain zeros, at which a plain C string would
        // end: 4 + 4 + 8 + 4 + 4 + 4 = 28. This one carries an ANMF chunk and counts as animated;
        // the file below has none and does not.
        writeFile(root / "moving.webp", std::string("RIFF\x20\0\0\0WEBPVP8X\x0a\0\0\0ANMF\0\0\0\0", 28));
        writeFile(root / "still.webp", std::string("RIFF\x20\0\0\0WEBPVP8 \x0a\0\0\0\0\0\0\0\0\0\0\0", 28));
        writeFile(root / "sub" / "inner" / "deep.png", "png");
        writeFile(root / "sub" / "a.heic", "heic");
        // A directory with a photo's name is walked like any other: it is not an item itself, but
        // real.jpg inside it is.
        std::filesystem::create_directories(root / "folder.jpg");
        writeFile(root / "folder.jpg" / "real.jpg", "jpeg");
        ::mkfifo((root / "pipe.webp").c_str(), 0600);
        ::mkfifo((root / "pipe.jpg").c_str(), 0600);
        // Points back at the root, so a walk that followed it would meet the same files again
        // below sub/loop.
        std::filesystem::create_directory_symlink(root, root / "sub" / "loop");
        // A link to a regular file is listed; the two below, to a pipe and to nothing, are not.
        std::filesystem::create_symlink(root / "top.jpg", root / "linked.jpg");
        std::filesystem::create_symlink(root / "pipe.jpg", root / "linked-pipe.jpg");
        std::filesystem::create_symlink(root / "absent.jpg", root / "dangling.jpg");
    }

    std::filesystem::path library() const { return storage.root() / "library"; }
    // The bookmark is made at the call, so the folder has to exist by then; a test that wants a
    // vanished folder takes the reference first and removes the folder afterwards.
    FolderReference reference(const std::filesystem::path& folder) const
    {
        return {folder.string(), FolderBookmark::make(folder)};
    }
    // The pointers lead into result.items, so the result must outlive the map and keep its items
    // in place. Two items with the same relative path would share one entry, so a check for
    // duplicates has to count result.items.
    std::map<std::string, const engine::ImageItem*> byPath(const LibraryScanResult& result) const
    {
        std::map<std::string, const engine::ImageItem*> items;
        for (const auto& item : result.items)
            items[item.relativePath] = &item;
        return items;
    }

    // Where the items of a scan draw their ids, as the model hands it.
    std::shared_ptr<engine::ImageItemIds> itemIds() const { return m_itemIds; }

    model_testing::StorageFixture storage;

private:
    std::shared_ptr<engine::ImageItemIds> m_itemIds = std::make_shared<engine::ImageItemIds>();
};

TEST_F(LibraryScanTest, TakesRegularPhotoFilesByNameAndSkipsEverythingElse)
{
    const auto result = LibraryScanner::scan({reference(library())}, false, {}, itemIds());
    const auto items = byPath(result);
    std::vector<std::string> names;
    for (const auto& [path, item] : items)
        names.push_back(path);
    // The order here is the map's, not the scan's. Absent are the .tif, .txt and video files, the
    // hidden ones, the pipes and everything under sub/loop.
    EXPECT_EQ(names, (std::vector<std::string>{"folder.jpg/real.jpg", "linked.jpg", "moving.webp", "photo.JPG",
                                               "scan.tiff", "still.gif", "still.webp", "sub/a.heic",
                                               "sub/inner/deep.png", "top.jpg"}));
    EXPECT_TRUE(result.missingFolders.empty());

    EXPECT_EQ(items.at("sub/inner/deep.png")->url, library() / "sub" / "inner" / "deep.png");
    EXPECT_EQ(items.at("still.gif")->animationType, engine::AnimationType::gif);
    EXPECT_TRUE(items.at("still.gif")->isAnimated);
    EXPECT_EQ(items.at("moving.webp")->animationType, engine::AnimationType::webp);
    EXPECT_FALSE(items.at("still.webp")->isAnimated);
    EXPECT_EQ(items.at("top.jpg")->mediaType, engine::MediaType::image);

    std::vector<std::int64_t> indices;
    for (const auto& item : result.items)
        indices.push_back(item.originalIndex);
    for (std::size_t index = 0; index < indices.size(); ++index)
        EXPECT_EQ(indices[index], static_cast<std::int64_t>(index));
}

// Copies from systems that drop a name's trailing dots and spaces leave "x.jpg." and "y.jpg ":
// still the photos staff chose, so they are listed, counted and shown like any other.
TEST_F(LibraryScanTest, NamesEndingInDotsOrSpacesAreReadWithoutThem)
{
    const auto folder = storage.root() / "copied";
    std::filesystem::create_directories(folder);
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 30));
    // The format is named because Qt would otherwise pick it from the suffix, and these names do
    // not end in a usual one.
    for (const auto& [name, format] : {std::pair{"x.jpg.", "JPG"}, {"y.jpg ", "JPG"}, {"z.PNG. .", "PNG"}})
        ASSERT_TRUE(photo.save(QString::fromStdString((folder / name).string()), format)) << name;
    writeFile(folder / "clip.mp4 ", "video");
    writeFile(folder / "notes.txt.", "text");
    writeFile(folder / "scan.tif ", "tiff");
    writeFile(folder / "dots...", "no type");

    const auto result = LibraryScanner::scan({reference(folder)}, true, {}, itemIds());
    const auto items = byPath(result);
    std::vector<std::string> names;
    for (const auto& [path, item] : items)
        names.push_back(path);
    // The trailing characters are ignored only in judging the type; the relative path keeps them,
    // since the file on disk has that name. "scan.tif " is skipped just like scan.tif, and
    // "dots..." has no type left.
    EXPECT_EQ(names, (std::vector<std::string>{"clip.mp4 ", "x.jpg.", "y.jpg ", "z.PNG. ."}));
    EXPECT_EQ(LibraryScanner::photoCount(result.items), 3u);
    EXPECT_EQ(LibraryScanner::videoCount(result.items), 1u);
    EXPECT_EQ(items.at("clip.mp4 ")->mediaType, engine::MediaType::video);
    EXPECT_EQ(items.at("clip.mp4 ")->videoTier, engine::VideoTier::tier1);
    for (const char* name : {"x.jpg.", "y.jpg ", "z.PNG. ."}) {
        const auto* item = items.at(name);
        EXPECT_EQ(item->mediaType, engine::MediaType::image) << name;
        EXPECT_EQ(item->url, folder / name);
        const auto decoded = platform::decodeImage(item->url, 100);
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(decoded->image.size(), QSize(60, 40)) << name;
        // JPEG is lossy, so the red of 200 is compared with a tolerance of 8, at the middle of the
        // 60 by 40 picture.
        EXPECT_NEAR(decoded->image.pixelColor(30, 20).red(), 200, 8) << name;
    }
    EXPECT_EQ(LibraryScanner::scan({reference(folder)}, false, {}, itemIds()).items.size(), 3u) << "the video only when asked";
}

TEST_F(LibraryScanTest, VideosOnlyWhenIncluded)
{
    const LibraryScanResult result{LibraryScanner::scan({reference(library())}, true, {}, itemIds()).items, {}, {}};
    const auto& items = result.items;
    const auto found = byPath(result);
    ASSERT_TRUE(found.contains("clip.mov"));
    EXPECT_EQ(found.at("clip.mov")->mediaType, engine::MediaType::video);
    EXPECT_EQ(found.at("clip.mov")->videoTier, engine::VideoTier::tier1);
    EXPECT_EQ(found.at("old.avi")->videoTier, engine::VideoTier::tier3);
    EXPECT_EQ(LibraryScanner::videoCount(items), 2u);
    EXPECT_EQ(LibraryScanner::photoCount(items), 10u);
}

TEST_F(LibraryScanTest, NestedChosenFoldersListEachFileOnceUnderTheFirst)
{
    const auto result =
        LibraryScanner::scan({reference(library()), reference(library() / "sub")}, false, {}, itemIds());
    const auto items = byPath(result);
    // The second folder lies inside the first; counting its two files again would give 12.
    EXPECT_EQ(result.items.size(), 10u);
    EXPECT_TRUE(items.contains("sub/inner/deep.png"));

    const auto inner = LibraryScanner::scan({reference(library() / "sub"), reference(library())}, false, {}, itemIds());
    const auto innerItems = byPath(inner);
    EXPECT_TRUE(innerItems.contains("inner/deep.png"));
    EXPECT_FALSE(innerItems.contains("sub/inner/deep.png"));
    // Indices run on across folders: the second folder starts where the first ended.
    EXPECT_EQ(inner.items.size(), 10u);
    // sub supplies items 0 and 1, so item 2 is the first from the library. Its grandparent being
    // the storage root shows that the file lies directly in the library folder.
    EXPECT_EQ(inner.items[2].originalIndex, 2);
    EXPECT_EQ(inner.items[2].url.parent_path().parent_path(), storage.root());
    // Folders whose files were all taken before (the second walk's "sub" and "sub/inner") leave
    // no trace in the paths of the files after them.
    for (const auto& item : inner.items) {
        SCOPED_TRACE(item.url.string());
        EXPECT_TRUE(std::filesystem::exists(item.url));
        EXPECT_TRUE(item.url.string().ends_with("/" + item.relativePath));
    }
}

TEST_F(LibraryScanTest, MissingFoldersAreReportedInListOrder)
{
    const auto gone = storage.root() / "gone";
    std::filesystem::create_directories(gone);
    const auto goneReference = reference(gone);
    std::filesystem::remove(gone);
    const FolderReference noBookmark{"/no/bookmark", std::nullopt};
    const FolderReference activeButDeleted{"/active/deleted", std::nullopt};
    const FolderReference file{(library() / "top.jpg").string(), FolderBookmark::make(library())};

    // Three ways to be missing: no bookmark, a bookmark that no longer resolves, and a folder
    // passed as open whose directory does not exist. Only the second writes a log line, and the
    // readable library between them is still scanned in full.
    const auto result = LibraryScanner::scan({noBookmark, goneReference, reference(library()), activeButDeleted},
                                             false, {{"/active/deleted", storage.root() / "deleted"}}, itemIds());
    EXPECT_EQ(result.missingFolders, (std::vector<FolderReference>{noBookmark, goneReference, activeButDeleted}));
    EXPECT_EQ(result.items.size(), 10u);
    EXPECT_EQ(storage.logMessages(),
              std::vector<std::string>{"Bookmark for " + gone.string() + " could not be resolved."});
    EXPECT_TRUE(LibraryScanner::scan({}, true, {}, itemIds()).items.empty());
}

TEST_F(LibraryScanTest, AnOpenFolderIsUsedWithoutItsBookmark)
{
    // Without a bookmark this path could not be resolved; the files come from the location the map
    // gives for it, here sub with its two photos.
    const FolderReference stored{"/as/stored", std::nullopt};
    const auto result = LibraryScanner::scan({stored}, false, {{"/as/stored", library() / "sub"}}, itemIds());
    EXPECT_EQ(result.items.size(), 2u);
    EXPECT_TRUE(result.missingFolders.empty());
}

TEST_F(LibraryScanTest, AStopRequestEndsTheScan)
{
    std::stop_source stop;
    // Requested before the scan begins, so it must return without having listed a single file.
    stop.request_stop();
    const auto result = LibraryScanner::scan({reference(library())}, true, {}, itemIds(), stop.get_token());
    EXPECT_TRUE(result.items.empty());
}

} // namespace
