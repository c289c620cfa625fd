/*
 * Checks how an export picks its source files, clamps file names, settles clashes between short
 * ids and fills in a request's defaults. The scan tests build a small tree in a temporary folder
 * and compare the whole list that comes back, so order and repeats count as much as membership.
 * The clamp and id tests work on plain strings and hand-made records and need no files. The last
 * test pins default values and exact enum spellings.
 */
#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "DisplayEngine/Bundle/BundleWriterSources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace engine;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// The scan answers with canonical paths, so the root passed here must be canonical too. Against a
// root reached through a link, the relative paths would climb out with ".." and match nothing.
std::vector<std::string> names(const std::vector<fs::path>& files, const fs::path& root)
{
    std::vector<std::string> result;
    for (const auto& file : files)
        result.push_back(file.lexically_relative(root).string());
    return result;
}

TEST(BundleWriterSources, ListsChosenFilesThenEachFolderInBrowserOrderOnce)
{
    TempDir root;
    const fs::path canonicalRoot = fs::canonical(root.path());
    for (const char* name : {"b/photo10.jpg", "b/photo2.JPG", "b/.companion.heic", "b/notes.txt", "b/sub/clip.MOV",
                             "b/sub/z.webp", "a/first.png", "loose.gif", "also.mkv"})
        writeFile(root / name, "x");
    fs::create_symlink(root / "a" / "first.png", root / "b" / "link.png");  // a link in a folder is not a file

    BundleWriteRequest request(root / "out", "Mum");
    // The missing path and the text file are dropped without an error; the other three keep the
    // order given here, ahead of anything found in a folder.
    request.sourceFiles = {root / "loose.gif", root / "b" / "photo2.JPG", root / "missing.jpg", root / "also.mkv",
                           root / "b" / "notes.txt"};
    // photo2.JPG lies in b but was already chosen above, so the pass over b does not list it
    // again. Folders are taken in the order given, b before a, and one that does not exist adds
    // nothing.
    request.sourceFolders = {root / "b", root / "a", root / "not-a-folder"};
    EXPECT_EQ(names(BundleWriter::scanSources(request), canonicalRoot),
              (std::vector<std::string>{"loose.gif", "b/photo2.JPG", "also.mkv", "b/.companion.heic", "b/photo10.jpg",
                                        "b/sub/clip.MOV", "b/sub/z.webp", "a/first.png"}));

    request.includeVideos = false;
    // Without videos, also.mkv and b/sub/clip.MOV fall out, whether chosen directly or found in a
    // folder. The other six keep their order.
    EXPECT_EQ(names(BundleWriter::scanSources(request), canonicalRoot),
              (std::vector<std::string>{"loose.gif", "b/photo2.JPG", "b/.companion.heic", "b/photo10.jpg",
                                        "b/sub/z.webp", "a/first.png"}));
}

TEST(BundleWriterSources, AChosenLinkIsTakenAsTheFileItNames)
{
    TempDir root;
    writeFile(root / "real.jpg", "x");
    fs::create_symlink(root / "real.jpg", root / "alias.jpg");
    BundleWriteRequest request(root / "out", "Mum");
    request.sourceFiles = {root / "alias.jpg", root / "real.jpg"};
    const auto sources = BundleWriter::scanSources(request);
    // Both paths resolve to real.jpg, so they count as one source.
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.front(), fs::canonical(root / "real.jpg"));
}

TEST(BundleWriterSources, ClampsNamesToWholeUtf16Units)
{
    EXPECT_EQ(BundleWriter::clampFileName(""), "");
    EXPECT_EQ(BundleWriter::clampFileName(std::string(300, 'a')), std::string(255, 'a'));
    // U+1F600 is two UTF-16 units; starting at unit 254 it would be split, so it goes.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // 254 + 2 = 256 units is one too many. The whole emoji goes, and the "b" behind it is not
    // pulled into the freed unit.
    EXPECT_EQ(BundleWriter::clampFileName(std::string(254, 'a') + emoji + "b"), std::string(254, 'a'));
    // 253 + 2 = 255 units fits exactly, so only "b" goes. The result is 257 bytes of UTF-8: the
    // limit counts UTF-16 units, not bytes.
    EXPECT_EQ(BundleWriter::clampFileName(std::string(253, 'a') + emoji + "b"), std::string(253, 'a') + emoji);
    EXPECT_EQ(BundleWriter::clampFileName("Mum's photo.jpg"), "Mum's photo.jpg");
}

TEST(BundleWriterSources, ExtendsEveryIdOfASharedShortId)
{
    const std::string first(64, 'a');
    // Agrees with the first hash in its first 16 digits and differs from the 17th on, so 32 digits
    // are enough to tell the two apart.
    const std::string second = std::string(16, 'a') + std::string(48, 'b');
    const std::string third(64, 'c');
    std::vector<SourceRecord> records{{"/a.jpg", 1, {}, {}, first, first.substr(0, 16)},
                                      {"/b.jpg", 1, {}, {}, second, second.substr(0, 16)},
                                      {"/c.jpg", 1, {}, {}, third, third.substr(0, 16)}};
    std::vector<BundleWriteReport> reports;
    BundleWriter::extendCollidingIds(records, reports);
    EXPECT_EQ(records[0].id, first.substr(0, 32));
    EXPECT_EQ(records[1].id, second.substr(0, 32));
    EXPECT_EQ(records[2].id, third.substr(0, 16));
    ASSERT_EQ(reports.size(), 1u);
    // The clash gives one report for the pair, not one for each record.
    EXPECT_EQ(reports[0], BundleWriteReport(BundleWriteReportCode::hashCollisionExtended,
                                            "2 items shared the short id aaaaaaaaaaaaaaaa; all extended to 32 hex.",
                                            std::nullopt));
}

TEST(BundleWriteRequest, DefaultsAndCodes)
{
    BundleWriteRequest request("/media/stick", "Mum");
    EXPECT_EQ(request.playerPlatform, "linux-x86_64");
    EXPECT_EQ(request.playerEntryFileName, "Tavrel");
    EXPECT_EQ(request.playerVersion, "0.0.0");
    EXPECT_EQ(request.playerReaderCapabilityVersion, 1);
    EXPECT_EQ(request.appName, "Orvella");
    EXPECT_EQ(request.playback, BundlePlaybackPreferences{});
    // With includeOriginals unset the flavor decides: off for media only, on with a player. A
    // value set by the caller wins over the flavor.
    EXPECT_FALSE(request.resolvedIncludeOriginals());
    request.flavor = BundleFlavor::withPlayer;
    EXPECT_TRUE(request.resolvedIncludeOriginals());
    request.includeOriginals = false;
    EXPECT_FALSE(request.resolvedIncludeOriginals());

    EXPECT_EQ(fromEnumText<BundleWriteErrorCode>("cancelled"), BundleWriteErrorCode::cancelled);
    // The lookup is case-sensitive, and text that matches no code gives an empty result.
    EXPECT_FALSE(fromEnumText<BundleWriteErrorCode>("Cancelled"));
    EXPECT_EQ(enumText(BundleWriteErrorCode::playerTooOldForBundle), "playerTooOldForBundle");
    EXPECT_EQ(fromEnumText<BundleWriteReportCode>("hashCollisionExtended"), BundleWriteReportCode::hashCollisionExtended);
    EXPECT_FALSE(fromEnumText<BundleWriteReportCode>("unknown"));

    const auto failed = BundleWriteResult::failure(BundleWriteErrorCode::cancelled, "Cancelled.", {});
    EXPECT_FALSE(failed.succeeded());
    EXPECT_FALSE(failed.bundleName());
    EXPECT_EQ(failed.totalBytesWritten(), 0);
}

} // namespace
