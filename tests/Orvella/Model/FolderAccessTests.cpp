/*
 * Checks how a FolderAccessScope opens and closes chosen folders as the list handed to it changes,
 * and when a FolderBookmark still leads back to its folder. In the fixture the scope runs on fake
 * closures: resolve counts its calls, start and stop record resolved paths, and a stale bookmark
 * is reported with its renewed data, so the tests compare those records after each reconcile. The
 * last test uses real directories and a scope with its own closures instead.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/Library/FolderAccessScope.h"
#include "Orvella/Model/FolderBookmark.h"

#include <gtest/gtest.h>

using namespace orvella;

namespace {

// Fake closures that record every call; a bookmark is "good", "stale" or anything else (fails).
class FolderAccessTest : public ::testing::Test {
protected:
    FolderAccessTest()
    {
        // The "/resolved" prefix keeps the stored path and the opened one apart: {"/a", "good"}
        // opens as /resolved/a while the scope still lists it under /a. A missing bookmark fails
        // without a log line, a bad one writes one.
        scope.resolve = [this](const FolderReference& folder) -> std::optional<ResolvedFolder> {
            ++resolveCount;
            if (!folder.bookmark)
                return std::nullopt;
            if (*folder.bookmark == "good" || *folder.bookmark == "stale")
                return ResolvedFolder{"/resolved" + folder.path, *folder.bookmark == "stale"};
            AppLog::write("Bookmark for " + folder.path + " could not be resolved.");
            return std::nullopt;
        };
        scope.start = [this](const std::filesystem::path& folder) {
            started.push_back(folder);
            return folder.string().find("refused") == std::string::npos;
        };
        scope.stop = [this](const std::filesystem::path& folder) { stopped.push_back(folder); };
        scope.makeBookmark = [](const std::filesystem::path& folder) -> std::optional<std::string> {
            return "fresh:" + folder.string();
        };
        scope.onStaleBookmark = [this](const FolderReference& folder, const std::string& data) {
            staleReports.emplace_back(folder, data);
        };
    }

    model_testing::StorageFixture storage;
    int resolveCount = 0;
    std::vector<std::filesystem::path> started;
    std::vector<std::filesystem::path> stopped;
    std::vector<std::pair<FolderReference, std::string>> staleReports;
    // Last, so that its closing calls still find the records above.
    FolderAccessScope scope;
};

TEST_F(FolderAccessTest, ReconcileOpensEachFolderOnceAndClosesThoseThatLeft)
{
    const FolderReference a{"/a", "good"}, b{"/b", "good"}, twin{"/a", "good"};
    // Three entries but two paths: the twin of /a must not cost a third resolve, hence the count
    // of 2.
    scope.reconcile({a, b, twin});
    EXPECT_EQ(scope.active(), (std::map<std::string, std::filesystem::path>{{"/a", "/resolved/a"}, {"/b", "/resolved/b"}}));
    EXPECT_EQ(resolveCount, 2);

    scope.reconcile({a, b});
    EXPECT_EQ(resolveCount, 2) << "open folders are not resolved again";

    // Folders are stopped by the resolved path they were started with, not by the path in the
    // list.
    scope.reconcile({b});
    EXPECT_EQ(stopped, (std::vector<std::filesystem::path>{"/resolved/a"}));
    scope.reconcile({});
    EXPECT_TRUE(scope.active().empty());
    EXPECT_EQ(stopped, (std::vector<std::filesystem::path>{"/resolved/a", "/resolved/b"}));
}

TEST_F(FolderAccessTest, UnresolvedRefusedAndBookmarklessFoldersStayClosed)
{
    // Only /broken logs: /none has no bookmark to resolve, and /refused resolves but its start
    // returns false, so it must not be listed as open.
    scope.reconcile({{"/none", std::nullopt}, {"/broken", "junk"}, {"/refused", "good"}});
    EXPECT_TRUE(scope.active().empty());
    EXPECT_EQ(storage.logMessages(), std::vector<std::string>{"Bookmark for /broken could not be resolved."});
    scope.reconcile({{"/broken", "junk"}});
    EXPECT_EQ(storage.logMessages().size(), 2u) << "one line per reconcile";
}

TEST_F(FolderAccessTest, AStaleBookmarkIsOpenedAndRenewed)
{
    const FolderReference stale{"/s", "stale"};
    scope.reconcile({stale});
    EXPECT_EQ(scope.active().at("/s"), "/resolved/s");
    ASSERT_EQ(staleReports.size(), 1u);
    EXPECT_EQ(staleReports[0].first, stale);
    EXPECT_EQ(staleReports[0].second, "fresh:/resolved/s");

    scope.makeBookmark = [](const std::filesystem::path&) { return std::nullopt; };
    // The folder has to be closed first, since an open one is not resolved again and its stale
    // bookmark would go unseen. Without fresh data it still opens, but no second report is made.
    scope.reconcile({});
    scope.reconcile({stale});
    EXPECT_EQ(scope.active().size(), 1u);
    EXPECT_EQ(staleReports.size(), 1u);
}

TEST_F(FolderAccessTest, EndAllStopsEveryOpenFolder)
{
    scope.reconcile({{"/a", "good"}, {"/b", "good"}});
    scope.endAll();
    EXPECT_TRUE(scope.active().empty());
    EXPECT_EQ(stopped.size(), 2u);
}

TEST(FolderBookmarkTest, ResolvesAReadableFolderAndNoticesAReplacedOne)
{
    model_testing::StorageFixture storage;
    const auto folder = storage.root() / "photos with spaces";
    std::filesystem::create_directories(folder);
    const auto bookmark = FolderBookmark::make(folder);
    ASSERT_TRUE(bookmark);
    auto resolved = FolderBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved.resolution);
    EXPECT_EQ(resolved.resolution->url, folder);
    EXPECT_FALSE(resolved.resolution->isStale);

    std::filesystem::rename(folder, storage.root() / "moved");
    EXPECT_FALSE(FolderBookmark::resolve(*bookmark).resolution);
    // A new directory at the old path resolves, yet counts as stale: the bookmark can tell it from
    // the one it was made for.
    std::filesystem::create_directories(folder);
    resolved = FolderBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved.resolution);
    EXPECT_TRUE(resolved.resolution->isStale);

    std::filesystem::remove(folder);
    testing_support::writeFile(folder, "a file now");
    EXPECT_FALSE(FolderBookmark::resolve(*bookmark).resolution);
    for (const char* damaged : {"", "{}", "[\"path\"]", "{\"path\": \"relative/folder\"}"})
        EXPECT_FALSE(FolderBookmark::resolve(damaged).resolution) << damaged;
    EXPECT_FALSE(FolderBookmark::make(storage.root() / "absent"));

    FolderAccessScope live;
    // Entries are keyed by the stored path, so /moved maps to the real directory. /gone holds a
    // bookmark whose path is now a regular file and logs; /plain has none and stays silent.
    live.reconcile({{"/gone", *bookmark}, {"/plain", std::nullopt}, {"/moved", FolderBookmark::make(storage.root() / "moved")}});
    EXPECT_EQ(live.active(), (std::map<std::string, std::filesystem::path>{{"/moved", storage.root() / "moved"}}));
    EXPECT_EQ(storage.logMessages(), std::vector<std::string>{"Bookmark for /gone could not be resolved."});
}

} // namespace
