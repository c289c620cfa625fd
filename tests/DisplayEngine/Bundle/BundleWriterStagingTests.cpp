/*
 * Checks the file system side of an export: claiming a staging folder, choosing the final name,
 * moving the finished bundle into place, copying trees and clearing up after an interrupted run.
 * The tests call the steps one at a time on real temporary folders. Two files decide what may be
 * cleared or replaced: the ".bundle-staging" marker and a "bundle.json" with the right format.
 * Folders with neither belong to the user and must survive, so many checks look at what is still
 * there afterwards.
 */
#include "DisplayEngine/Bundle/BundleWriteError.h"
#include "DisplayEngine/Bundle/BundleWriterStaging.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace engine;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// The least that counts as a bundle: a folder whose manifest names the expected format. Passing
// another format gives a folder that has a manifest and still must not be replaced.
void makeBundle(const fs::path& folder, const std::string& format = "orvella.bundle")
{
    writeFile(folder / "bundle.json", R"({"format": ")" + format + R"(", "items": []})");
}

TEST(BundleWriterStaging, StagesBesideTheFinalPlaceAndReusesOnlyMarkedLeftovers)
{
    TempDir destination;
    const fs::path first = BundleWriter::makeStagingFolder(destination.path(), "Mum");
    EXPECT_EQ(first, destination / "Mum.partial");
    EXPECT_TRUE(fs::exists(first / ".bundle-staging"));

    // A leftover with its marker is cleared and reused.
    writeFile(first / "media" / "tile" / "old.jpg", "old");
    // The same path comes back with its old contents gone, so tiles from a run that died cannot
    // slip into the next bundle.
    EXPECT_EQ(BundleWriter::makeStagingFolder(destination.path(), "Mum"), first);
    EXPECT_FALSE(fs::exists(first / "media"));

    // The user's own folder of that name is never touched.
    fs::remove(first / ".bundle-staging");
    writeFile(first / "keep.txt", "mine");
    // With the marker gone, nothing proves that the folder came from an export. The next numbered
    // name is taken instead, and the numbering starts at 2.
    EXPECT_EQ(BundleWriter::makeStagingFolder(destination.path(), "Mum"), destination / "Mum.2.partial");
    EXPECT_TRUE(fs::exists(first / "keep.txt"));
}

TEST(BundleWriterStaging, NeverFollowsALinkToAMarkedFolder)
{
    TempDir destination;
    TempDir elsewhere;
    writeFile(elsewhere / "marked" / ".bundle-staging", "");
    writeFile(elsewhere / "marked" / "precious.jpg", "x");
    // The marker can be reached through this link. A check that followed it would take the folder
    // for a leftover and delete precious.jpg outside the destination.
    fs::create_directory_symlink(elsewhere / "marked", destination / "Mum.partial");

    EXPECT_EQ(BundleWriter::makeStagingFolder(destination.path(), "Mum"), destination / "Mum.2.partial");
    EXPECT_TRUE(fs::exists(elsewhere / "marked" / "precious.jpg"));

    // Removing a staging path that is a link must delete the link alone, not the contents of the
    // folder it points to.
    BundleWriter::removeStaging(destination / "Mum.partial");
    // symlink_status looks at the link itself. A plain exists follows links and would also say
    // false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination / "Mum.partial")));
    EXPECT_TRUE(fs::exists(elsewhere / "marked" / "precious.jpg"));
}

TEST(BundleWriterStaging, RefusesNamesThatAreNotOneFolder)
{
    TempDir destination;
    // The explicit length of 8 keeps the NUL inside the string; built from the bare literal, the
    // name would end at "nul" and be valid.
    const std::string names[] = {"", ".", "..", "a/b", "../escape", std::string("nul\0name", 8)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(BundleWriter::folderNameProblem(name));
        EXPECT_THROW(BundleWriter::makeStagingFolder(destination.path(), name), BundleWriteError);
        EXPECT_FALSE(BundleWriter::finalFolderName(destination.path(), name));
    }
    // Two dots are refused only as the whole name; inside a longer name they cannot lead to
    // another folder.
    EXPECT_FALSE(BundleWriter::folderNameProblem("Mum's slideshow .. 2024"));
    // The refusals come before anything is created, so not even a staging folder is left.
    EXPECT_TRUE(fs::is_empty(destination.path()));
}

TEST(BundleWriterStaging, RunsOutOfStagingNamesWithItsMessage)
{
    TempDir destination;
    // These folders carry no marker, so none may be reused. The plain name and the numbers 2 to
    // 999 use up all 999 candidates.
    fs::create_directory(destination / "Mum.partial");
    for (int k = 2; k <= 999; ++k)
        fs::create_directory(destination / ("Mum." + std::to_string(k) + ".partial"));
    try {
        BundleWriter::makeStagingFolder(destination.path(), "Mum");
        FAIL() << "expected no free name";
    } catch (const BundleWriteError& error) {
        EXPECT_STREQ(error.what(), "No free staging folder name for 'Mum'.");
    }
}

TEST(BundleWriterStaging, FinalNameTakesAFreeNameOrAnEarlierBundle)
{
    TempDir destination;
    EXPECT_EQ(BundleWriter::finalFolderName(destination.path(), "Mum"), "Mum");

    fs::create_directory(destination / "Mum");  // a folder without a manifest
    // Without a manifest the folder may be the user's own, so the name moves on to "Mum 2". Once
    // it holds a manifest, the next check gives "Mum" again, to be replaced.
    EXPECT_EQ(BundleWriter::finalFolderName(destination.path(), "Mum"), "Mum 2");
    makeBundle(destination / "Mum");
    EXPECT_EQ(BundleWriter::finalFolderName(destination.path(), "Mum"), "Mum");

    // Overwrites the manifest, so "Mum" no longer counts as a bundle. The search then stops at
    // "Mum 2", which is taken but replaceable.
    makeBundle(destination / "Mum", "another.format");
    makeBundle(destination / "Mum 2");
    EXPECT_EQ(BundleWriter::finalFolderName(destination.path(), "Mum"), "Mum 2");

    writeFile(destination / "Dad", "a plain file");
    EXPECT_EQ(BundleWriter::finalFolderName(destination.path(), "Dad"), "Dad 2");

    // A link to a bundle is taken, never replaced through the link.
    TempDir elsewhere;
    makeBundle(elsewhere / "real");
    fs::create_directory_symlink(elsewhere / "real", destination / "Gran");
    EXPECT_FALSE(BundleWriter::isExistingBundle(destination / "Gran"));
    EXPECT_EQ(BundleWriter::finalFolderName(destination.path(), "Gran"), "Gran 2");

    // Three broken manifests follow: a format that is not text, a top level that is not an object,
    // and text that is not JSON. Each must answer false without throwing, so that the folder is
    // kept.
    writeFile(destination / "Aunt" / "bundle.json", R"({"format": 1})");
    EXPECT_FALSE(BundleWriter::isExistingBundle(destination / "Aunt"));
    writeFile(destination / "Aunt" / "bundle.json", R"(["orvella.bundle"])");
    EXPECT_FALSE(BundleWriter::isExistingBundle(destination / "Aunt"));
    writeFile(destination / "Aunt" / "bundle.json", "{ not json");
    EXPECT_FALSE(BundleWriter::isExistingBundle(destination / "Aunt"));
}

TEST(BundleWriterStaging, EveryFinalNameTaken)
{
    TempDir destination;
    writeFile(destination / "Mum", "");
    for (int k = 2; k <= 999; ++k)
        writeFile(destination / ("Mum " + std::to_string(k)), "");
    // Running out of final names gives an empty result, whereas running out of staging names
    // throws.
    EXPECT_FALSE(BundleWriter::finalFolderName(destination.path(), "Mum"));
}

TEST(BundleWriterStaging, ReplacingKeepsTheEarlierBundleUntilTheNewOneIsInPlace)
{
    TempDir destination;
    makeBundle(destination / "Mum");
    writeFile(destination / "Mum" / "old.txt", "old");
    writeFile(destination / "Mum.partial" / "new.txt", "new");
    makeBundle(destination / "Mum.partial");

    // The result says whether an earlier bundle was replaced: true here, false for the plain move
    // at the end of this test.
    EXPECT_TRUE(BundleWriter::moveIntoPlace(destination / "Mum.partial", destination / "Mum"));
    EXPECT_TRUE(fs::exists(destination / "Mum" / "new.txt"));
    EXPECT_FALSE(fs::exists(destination / "Mum" / "old.txt"));
    EXPECT_FALSE(fs::exists(destination / "Mum.partial"));
    EXPECT_FALSE(fs::exists(destination / "Mum.replaced"));

    // The move fails (the staging folder is gone): the earlier bundle is put back.
    EXPECT_THROW(BundleWriter::moveIntoPlace(destination / "Gone.partial", destination / "Mum"), BundleWriteError);
    // new.txt arrived with the first move, so finding it here shows that the same bundle came back
    // and not an empty folder.
    EXPECT_TRUE(fs::exists(destination / "Mum" / "new.txt"));
    EXPECT_FALSE(fs::exists(destination / "Mum.replaced"));

    // A free final name is a plain move.
    writeFile(destination / "Dad.partial" / "x.txt", "x");
    EXPECT_FALSE(BundleWriter::moveIntoPlace(destination / "Dad.partial", destination / "Dad"));
    EXPECT_TRUE(fs::exists(destination / "Dad" / "x.txt"));
}

TEST(BundleWriterStaging, CopiesTreesAndCountsTheirBytes)
{
    TempDir folder;
    writeFile(folder / "payload" / "Tavrel" / "bin" / "tavrel", std::string(1000, 'x'));
    writeFile(folder / "payload" / "Tavrel" / "lib" / "libcore.so.1", std::string(500, 'y'));
    writeFile(folder / "payload" / ".hidden", "zz");
    // The link target is relative, so it names the library beside it and has to be resolved from
    // the link's own folder.
    fs::create_symlink("libcore.so.1", folder / "payload" / "Tavrel" / "lib" / "libcore.so");
    fs::permissions(folder / "payload" / "Tavrel" / "bin" / "tavrel", fs::perms::owner_exec, fs::perm_options::add);

    const std::int64_t bytes = BundleWriter::copyTree(folder / "payload", folder / "copy");
    // libcore.so.1 counts twice, once as itself and once for the link that is copied as a full
    // file: 1000 + 500 + 500 + 2 = 2002.
    EXPECT_EQ(bytes, 1000 + 500 + 500 + 2);
    // Links arrive as the files they name: FAT sticks hold no links.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "copy" / "Tavrel" / "lib" / "libcore.so")));
    EXPECT_NE(fs::status(folder / "copy" / "Tavrel" / "bin" / "tavrel").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    // Measuring the copy gives the same figure as making it, because the copy holds real files
    // where the source had a link.
    EXPECT_EQ(BundleWriter::itemByteSize(folder / "copy"), bytes);
    EXPECT_EQ(BundleWriter::itemByteSize(folder / "copy" / ".hidden"), 2);
    // A missing path measures as zero, while copying from one is an error.
    EXPECT_EQ(BundleWriter::itemByteSize(folder / "missing"), 0);
    EXPECT_THROW(BundleWriter::copyTree(folder / "missing", folder / "copy2"), BundleWriteError);
}

} // namespace

namespace {

// Every file under the folder with its contents, as "path=contents".
std::set<std::string> contentsUnder(const fs::path& folder)
{
    // A set makes the result independent of the order in which the folder is walked. An empty
    // folder gives an empty set.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(entry.path().lexically_relative(folder).string() + "=" + testing_support::readFile(entry.path()));
    return files;
}

} // namespace

// A kill during a replace leaves the earlier bundle set aside, or the new one not yet moved:
// the next export of that name clears them before it starts, and puts back an earlier bundle
// whose name was left empty. Folders that are not those leftovers stay, and so does an earlier
// bundle whose name something else took.
TEST(BundleWriterStaging, TheNextExportClearsWhatAnInterruptedReplaceLeft)
{
    // This text must match what makeBundle writes byte for byte, since whole file contents are
    // compared.
    const auto bundle = [](const std::string& label) {
        return std::set<std::string>{"bundle.json={\"format\": \"orvella.bundle\", \"items\": []}", "label=" + label};
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before;  // folder, "bundle <label>", "marked", "plain" or "empty"
        std::map<std::string, std::set<std::string>> after;
    };
    // In the third case "Mum.partial" has lost its marker but holds a full manifest, and it is
    // still cleared because "Mum" is in place. In the last case a "Mum.partial" with neither
    // marker nor manifest stays, as do folders whose names only resemble leftovers of "Mum".
    const Case cases[] = {
        {"killed with the earlier bundle aside and the name empty",
         {{"Mum.replaced", "bundle old"}, {"Mum.partial", "marked"}},
         {{"Mum", bundle("old")}}},
        {"killed once the new bundle had its name",
         {{"Mum", "bundle new"}, {"Mum.replaced", "bundle old"}, {"Mum.replaced.2", "bundle older"}},
         {{"Mum", bundle("new")}}},
        {"killed once the marker was gone, before the move",
         {{"Mum", "bundle old"}, {"Mum.partial", "bundle new"}, {"Mum.3.partial", "marked"}},
         {{"Mum", bundle("old")}}},
        {"killed once the earlier bundle's removal had begun",
         {{"Mum", "bundle new"}, {"Mum.replaced", "marked"}, {"Mum.partial", "empty"}},
         {{"Mum", bundle("new")}}},
        {"the name taken by a folder that is no bundle",
         {{"Mum", "plain"}, {"Mum.replaced", "bundle old"}},
         {{"Mum", {"label=plain"}}, {"Mum.replaced", bundle("old")}}},
        {"a numbered final name",
         {{"Mum", "plain"}, {"Mum 2", "bundle new"}, {"Mum 2.replaced", "bundle old"}},
         {{"Mum", {"label=plain"}}, {"Mum 2", bundle("new")}}},
        {"folders that are not leftovers",
         {{"Mum.partial", "plain"}, {"Mumble.replaced", "bundle other"}, {"Mum.replaced.x", "bundle other"},
          {"Dad.partial", "marked"}},
         {{"Mum.partial", {"label=plain"}}, {"Mumble.replaced", bundle("other")}, {"Mum.replaced.x", bundle("other")},
          {"Dad.partial", {".bundle-staging=", "label=marked"}}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TempDir destination;
        for (const auto& [folder, kind] : testCase.before) {
            if (kind == "empty") {
                fs::create_directories(destination / folder);
                continue;
            }
            // rfind with position 0 tests for a prefix. "bundle old" loses its 7 leading
            // characters and leaves the label "old"; other kinds are their own label.
            writeFile(destination / folder / "label", kind.rfind("bundle ", 0) == 0 ? kind.substr(7) : kind);
            if (kind.rfind("bundle ", 0) == 0)
                makeBundle(destination / folder);
            if (kind == "marked")
                writeFile(destination / folder / ".bundle-staging", "");
        }
        BundleWriter::removeInterruptedLeftovers(destination.path(), "Mum");
        // The whole destination is collected, so a folder left behind fails the comparison just as
        // a missing one does, even if it is empty.
        std::map<std::string, std::set<std::string>> after;
        for (const auto& entry : fs::directory_iterator(destination.path()))
            after[entry.path().filename().string()] = contentsUnder(entry.path());
        EXPECT_EQ(after, testCase.after);
    }
}
