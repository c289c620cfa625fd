/*
 * Follows an update from the feed check to the replaced program, mostly through the real service,
 * updater and row controller, with a fake transport and clock around them and often a fake
 * installer. UpdateRig ties these together: publishing signs a feed and stores its archive, a
 * check reads the feed, the first install call on the row downloads and prepares, and the second
 * swaps the program and quits. The installer tests work on real folders with tar and compare what
 * lies there before and after.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/Update/AppUpdateService.h"
#include "Platform/Hashing.h"
#include "Platform/KeyValueStore.h"
#include "support/SyncRecorder.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <set>

using namespace orvella;
namespace fs = std::filesystem;
using Outcome = UpdateCheckOutcome;
using OutcomeKind = UpdateCheckOutcome::Kind;

namespace {

// A throw-away signing key made for the test run.
class TestKey {
public:
    TestKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}
    std::string publicKey() const
    {
        unsigned char raw[32];
        std::size_t size = sizeof raw;
        // The size goes in as the room available and comes out as the bytes written; a raw Ed25519
        // public key has 32.
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), qsizetype(size)).toBase64().toStdString();
    }
    std::string sign(const std::string& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
        // Ed25519 does its own hashing, so no digest may be named here, and the message has to be
        // signed in a single call rather than in pieces.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        return QByteArray(reinterpret_cast<const char*>(signature), qsizetype(size)).toBase64().toStdString();
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Answers from a table; an address without an entry never answers (a slow server).
class FakeTransport final : public UpdateTransport {
public:
    std::map<std::string, Response> feeds;
    std::map<std::string, QByteArray> archives;
    int fetches = 0;
    int downloads = 0;
    // Runs once the archive is written, before the updater is told: a chance to attack the file.
    std::function<void()> afterWrite;

    // The answer comes before this call returns, so a check against a known address is finished as
    // soon as it is started. The size limit is ignored.
    void fetch(const std::string& url, std::int64_t, std::function<void(Response)> done) override
    {
        ++fetches;
        // Without an entry the callback is simply dropped, which leaves the caller to its own
        // time-out.
        if (const auto found = feeds.find(url); found != feeds.end())
            done(found->second);
    }
    // The order matters to the tests: the bytes are written, the hook runs, the sizes are
    // reported, and the end is told last. An unknown address fails at once here, whereas a fetch
    // from one stays silent.
    void download(const std::string& url, int descriptor, std::int64_t, std::function<void(std::int64_t)> expected,
                  std::function<void(std::int64_t)> received, std::function<void(Response)> done) override
    {
        ++downloads;
        const auto found = archives.find(url);
        if (found == archives.end())
            return done({false, {}, "unreachable"});
        QFile file;
        // The descriptor belongs to the caller, who still reads the archive from it after the
        // download, so closing the QFile must leave it open.
        EXPECT_TRUE(file.open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle));
        EXPECT_EQ(file.write(found->second), found->second.size());
        // Closing flushes QFile's buffer, so the hook below finds the whole archive on disk.
        file.close();
        if (afterWrite)
            afterWrite();
        expected(found->second.size());
        received(found->second.size());
        done({true, {}, {}});
    }
};

class FakeInstaller final : public UpdateInstalling {
public:
    bool replaceable = true;
    std::vector<std::string> archivesSeen;
    int installs = 0;
    bool canReplace() const override { return replaceable; }
    bool prepare(int archive, std::string&) override
    {
        std::string bytes(1 << 16, '\0');
        // Reading at offset 0 does not depend on the file position, which the download left at the
        // end. A failed read gives -1 and is recorded as an empty archive; more than 65536 bytes
        // would be cut.
        bytes.resize(std::size_t(std::max<ssize_t>(0, ::pread(archive, bytes.data(), bytes.size(), 0))));
        archivesSeen.push_back(bytes);
        return true;
    }
    bool installAndRelaunch(std::string&) override
    {
        ++installs;
        return true;
    }
};

constexpr const char* feedURL = "https://updates.test/feed.json";
constexpr const char* archiveURL = "https://updates.test/orvella-2.1.0.tar.gz";

// The service is declared last and so is destroyed first, while the store, transport and clock it
// uses still exist. The callbacks hold the rig's address, so a rig must not be moved.
struct UpdateRig {
    testing_support::FakeTime time;
    testing_support::TempDir downloads;
    TestKey key;
    InMemoryConfigStore store;
    bool wallUp = false;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    // Not owned: the service owns the updater, and this pointer is set when the service has it
    // made.
    FeedUpdater* updater = nullptr;
    int quits = 0;
    std::unique_ptr<AppUpdateService> service;

    explicit UpdateRig(std::string running = "2.0.0", std::shared_ptr<UpdateInstalling> realInstaller = nullptr)
    {
        // With a real installer given, the fake one stays unused and its counters remain at zero.
        std::shared_ptr<UpdateInstalling> used = realInstaller ? realInstaller : installer;
        service = std::make_unique<AppUpdateService>(
            time.scheduler(), store, [this] { return wallUp; }, AppVersionInfo{running, "40"},
            [this, running, used](UpdaterUserDriver& driver, UpdaterDelegate& delegate) {
                auto made = std::make_unique<FeedUpdater>(UpdateFeedSettings{feedURL, key.publicKey()}, running,
                                                          transport, used, downloads.path(), driver, delegate);
                // Quitting is only counted, as really leaving would end the test run.
                made->setQuit([this] { ++quits; });
                updater = made.get();
                return made;
            });
    }

    // A feed offering `version` whose archive holds `archive`; signed unless told otherwise.
    void publish(const std::string& version, const QByteArray& archive, bool signedCorrectly = true)
    {
        const std::string sha = platform::sha256Hex(archive.toStdString());
        // The signature covers version, build, size and hash together. The wrong one is a genuine
        // signature by the same key, but over version 9.9.9, so it fails because it does not match
        // the feed and not because it is malformed.
        const std::string signature =
            key.sign(UpdateItem::signedMessage(signedCorrectly ? version : "9.9.9", "57", archive.size(), sha));
        const nlohmann::json feed = {{"version", version}, {"build", "57"},         {"notes", "<p>Faster export</p>"},
                                     {"url", archiveURL},  {"size", archive.size()}, {"sha256", sha},
                                     {"signature", signature}};
        // Both tables are written under fixed addresses, so publishing again replaces the earlier
        // offer.
        transport->feeds[feedURL] = {true, QByteArray::fromStdString(feed.dump()), {}};
        transport->archives[archiveURL] = archive;
    }

    // Set up a feed that answers before calling this: the callback writes to a local variable that
    // ends with the call.
    std::optional<Outcome> checkNow()
    {
        std::optional<Outcome> outcome;
        service->checkNow([&outcome](Outcome answer) { outcome = answer; });
        return outcome;
    }
};

} // namespace

TEST(AppUpdateServiceTest, ShowsItsVersion)
{
    // The build is shown in brackets after the version. Without a version, the build alone does
    // not identify the copy and is left out.
    EXPECT_EQ((AppVersionInfo{"2.1.0", "57"}).display(), "2.1.0 (57)");
    EXPECT_EQ((AppVersionInfo{"2.1.0", std::nullopt}).display(), "2.1.0");
    EXPECT_EQ((AppVersionInfo{std::nullopt, "57"}).display(), "unknown");
}

// Counted from the start, the look at 180 s is skipped, the one at 3780 s fetches, the one at
// 86,580 s is too early, and the one at 90,180 s fetches again, exactly 86,400 s after the first.
TEST(AppUpdateServiceTest, ChecksAfterThreeMinutesThenAtMostDailyAndNeverWhileTheWallIsUp)
{
    UpdateRig rig;
    // The feed offers the running version, so the fetches can be counted without an update getting
    // in the way.
    rig.publish("2.0.0", "same");
    rig.wallUp = true;
    rig.time.advance(179);
    EXPECT_EQ(rig.transport->fetches, 0);
    rig.time.advance(1);
    EXPECT_EQ(rig.transport->fetches, 0); // the wall was up at 180 s
    rig.wallUp = false;
    rig.time.advance(3600);
    EXPECT_EQ(rig.transport->fetches, 1); // the first hourly look with the wall down
    rig.time.advance(3600.0 * 23);
    EXPECT_EQ(rig.transport->fetches, 1);
    rig.time.advance(3600);
    EXPECT_EQ(rig.transport->fetches, 2); // 24 hours after the last check

    // "Check now" starts the 24 hours afresh.
    EXPECT_EQ(rig.checkNow(), (Outcome{OutcomeKind::upToDate, "2.0.0 (40)"}));
    rig.time.advance(3600.0 * 23);
    EXPECT_EQ(rig.transport->fetches, 3);
    rig.time.advance(3600);
    EXPECT_EQ(rig.transport->fetches, 4);

    // A clock set back before the last check waits too.
    rig.time.clock().advance(platform::Seconds(-3600.0 * 48));
    // The last check now lies about two days ahead of the clock. The elapsed time is negative and
    // the hourly look does not fetch.
    rig.time.advance(3600);
    EXPECT_EQ(rig.transport->fetches, 4);
}

TEST(AppUpdateServiceTest, CheckNowAnswersEveryFeedOutcome)
{
    struct Case {
        const char* name;
        std::function<void(UpdateRig&)> setUp;
        Outcome outcome;
    };
    // An up-to-date answer names the running version with its build, an available one the offered
    // version. The older 1.9.9 counts as up to date for a running 2.0.0, so the feed cannot lead
    // back to it.
    const Case cases[] = {
        {"up to date", [](UpdateRig& rig) { rig.publish("2.0.0", "a"); }, {OutcomeKind::upToDate, "2.0.0 (40)"}},
        {"newer", [](UpdateRig& rig) { rig.publish("2.1.0", "a"); }, {OutcomeKind::updateAvailable, "2.1.0"}},
        {"downgrade", [](UpdateRig& rig) { rig.publish("1.9.9", "a"); }, {OutcomeKind::upToDate, "2.0.0 (40)"}},
        {"unreachable",
         [](UpdateRig& rig) { rig.transport->feeds[feedURL] = {false, {}, "Connection refused"}; },
         {OutcomeKind::couldNotReach, {}}},
        {"bad signature", [](UpdateRig& rig) { rig.publish("2.1.0", "a", false); },
         {OutcomeKind::unreadableResponse, {}}},
        {"not a feed", [](UpdateRig& rig) { rig.transport->feeds[feedURL] = {true, "<html>", {}}; },
         {OutcomeKind::unreadableResponse, {}}},
        {"slow past the time-out", [](UpdateRig&) {}, {OutcomeKind::couldNotReach, {}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        UpdateRig rig;
        testCase.setUp(rig);
        std::vector<Outcome> answers;
        // Asking twice shows that each caller gets an answer, whether the first check is already
        // over or still waiting.
        rig.service->checkNow([&](Outcome outcome) { answers.push_back(outcome); });
        rig.service->checkNow([&](Outcome outcome) { answers.push_back(outcome); });
        // Needed for the silent server alone; the other cases have answered before time moves.
        rig.time.advance(AppUpdateService::checkTimeoutSeconds);
        EXPECT_EQ(answers, (std::vector<Outcome>{testCase.outcome, testCase.outcome}));
        // A check still waiting answers a second "Check now" too.
        EXPECT_EQ(rig.transport->fetches, testCase.outcome.kind == OutcomeKind::couldNotReach &&
                                                  !rig.transport->feeds.count(feedURL)
                                              ? 1
                                              : 2);
        EXPECT_EQ(rig.transport->downloads, 0);
    }
}

TEST(AppUpdateServiceTest, InstallsOnlyAVerifiedArchive)
{
    UpdateRig rig;
    rig.publish("2.1.0", "the new program");
    EXPECT_EQ(rig.checkNow(), (Outcome{OutcomeKind::updateAvailable, "2.1.0"}));
    UpdateRowController& row = rig.service->rowController();
    // The feed's notes are wrapped in paragraph tags; the row gets them as plain text.
    EXPECT_EQ(row.state(), UpdateRowState::available("2.1.0", "Faster export"));
    // The first call downloads, checks and prepares; the same call on a ready row, below, installs
    // and quits.
    row.install();
    EXPECT_EQ(rig.installer->archivesSeen, std::vector<std::string>{"the new program"});
    EXPECT_EQ(row.state(), UpdateRowState::readyToInstall("2.1.0"));
    row.install();
    EXPECT_EQ(rig.installer->installs, 1);
    EXPECT_EQ(rig.quits, 1);
    EXPECT_EQ(rig.store.config().dismissedUpdateVersion, std::nullopt);
}

TEST(AppUpdateServiceTest, ATamperedDownloadIsNeverUnpacked)
{
    UpdateRig rig;
    rig.publish("2.1.0", "the new program");
    // Replaces the archive alone, so the signed feed still gives the size and hash of the first
    // one.
    rig.transport->archives[archiveURL] = "the new programme"; // one byte more, other bytes
    rig.checkNow();
    UpdateRowController& row = rig.service->rowController();
    row.install();
    EXPECT_TRUE(rig.installer->archivesSeen.empty());
    EXPECT_EQ(rig.installer->installs, 0);
    EXPECT_EQ(row.state().kind, UpdateRowState::Kind::failed);
    EXPECT_EQ(rig.store.config().dismissedUpdateVersion, std::nullopt); // not the user's dismissal
    EXPECT_FALSE(fs::exists(rig.downloads / UpdateDownload::folderName / UpdateDownload::fileName));

    // The first download already differs in size. This one has the same four bytes of length, so
    // nothing but the hash can tell it apart.
    UpdateRig same;
    same.publish("2.1.0", "abcd");
    same.transport->archives[archiveURL] = "abce"; // same size
    same.checkNow();
    same.service->rowController().install();
    EXPECT_TRUE(same.installer->archivesSeen.empty());
}

TEST(AppUpdateServiceTest, ASystemCopyIsOnlyToldAboutTheUpdate)
{
    UpdateRig rig;
    // The question whether the copy can be replaced has to come before the download: no byte is
    // fetched for an update that could not be put in place.
    rig.installer->replaceable = false;
    rig.publish("2.1.0", "the new program");
    rig.checkNow();
    rig.service->rowController().install();
    EXPECT_EQ(rig.transport->downloads, 0);
    EXPECT_EQ(rig.service->rowController().state(),
              UpdateRowState::failed("Version 2.1.0 is available. This copy shares its folder with other programs, so "
                                     "install the new version the way this one was installed."));
}

TEST(AppUpdateServiceTest, NotNowIsRememberedAcrossBackgroundChecks)
{
    UpdateRig rig;
    rig.publish("2.1.0", "x");
    // The first background check is due at 180 s and finds the version without anyone asking.
    rig.time.advance(180);
    UpdateRowController& row = rig.service->rowController();
    ASSERT_EQ(row.state().kind, UpdateRowState::Kind::available);
    row.dismiss();
    EXPECT_EQ(rig.store.config().dismissedUpdateVersion, "2.1.0");
    rig.time.advance(86'400);
    // The second background check did take place and found the same version; the stored dismissal
    // keeps the row hidden.
    EXPECT_EQ(rig.transport->fetches, 2);
    EXPECT_EQ(row.state(), UpdateRowState::hidden());
    EXPECT_EQ(rig.checkNow(), (Outcome{OutcomeKind::updateAvailable, "2.1.0"}));
    // A check the user asks for brings the version back although it is still stored as dismissed.
    EXPECT_EQ(row.state().kind, UpdateRowState::Kind::available);
}

TEST(AppUpdateServiceTest, TheDownloadStaysInAPrivateFolderAndIsRemovedAfterwards)
{
    {
        // The variable belongs to the whole process, so it is saved here and put back for the
        // tests that follow. A null value means it was not set, in which case it stays unset.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const platform::FixedStorageLocations locations("/home/family");
        qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(UpdateDownload::defaultParent(locations), "/run/user/4242");
        qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(UpdateDownload::defaultParent(locations), locations.base(platform::StorageDirectory::caches));
        if (!runtime.isNull())
            qputenv("XDG_RUNTIME_DIR", runtime);
    }
    // Each case prepares the download folder in its own way before the update starts, and tells
    // whether the update can still go through. The victim is a file elsewhere that must keep its
    // text in every case.
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& victim)> attack;
        bool installs;
    };
    const Case cases[] = {
        {"nothing there yet", [](const fs::path&, const fs::path&) {}, true},
        {"a folder of ours left open to others",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             // Opens the folder to all users; the download has to narrow it to its owner before it
             // writes there.
             fs::permissions(folder, fs::perms::all);
         },
         true},
        {"a link planted at the file's name",
         [](const fs::path& folder, const fs::path& victim) {
             fs::create_directory(folder);
             // Opening this name plainly would write through the link into the victim. The update
             // has to make a file of its own in the link's place.
             fs::create_symlink(victim, folder / UpdateDownload::fileName);
         },
         true},
        {"a link planted in place of the folder",
         [](const fs::path& folder, const fs::path& victim) { fs::create_directory_symlink(victim.parent_path(), folder); },
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        UpdateRig rig;
        testing_support::TempDir elsewhere;
        const fs::path victim = elsewhere / "victim.txt";
        testing_support::writeFile(victim, "someone else's file");
        const fs::path folder = rig.downloads / UpdateDownload::folderName;
        testCase.attack(folder, victim);
        rig.publish("2.1.0", "the new program");
        std::optional<fs::perms> folderPermissions;
        std::optional<fs::perms> filePermissions;
        rig.transport->afterWrite = [&] {
            // Modes are taken while the download exists, as the file is gone by the end.
            // symlink_status looks at the entry itself, so a link left in place would show its own
            // mode and not its target's.
            folderPermissions = fs::symlink_status(folder).permissions();
            filePermissions = fs::symlink_status(folder / UpdateDownload::fileName).permissions();
        };
        rig.checkNow();
        rig.service->rowController().install();
        EXPECT_EQ(testing_support::readFile(victim), "someone else's file");
        // Still one entry beside the victim: a download through the linked folder would have left
        // a second one here.
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
        if (testCase.installs) {
            EXPECT_EQ(rig.installer->archivesSeen, std::vector<std::string>{"the new program"});
            // The folder ends up as 0700 and the file, on the next line, as 0600, whatever was
            // there before.
            EXPECT_EQ(folderPermissions, fs::perms::owner_all);
            EXPECT_EQ(filePermissions, fs::perms::owner_read | fs::perms::owner_write);
            // Asking for the entry itself matters: a plain exists follows links and would also say
            // no for a dangling one.
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder / UpdateDownload::fileName)));
        } else {
            // A link in place of the folder is refused before any byte is fetched, and the row
            // shows the failure.
            EXPECT_EQ(rig.transport->downloads, 0);
            EXPECT_EQ(rig.service->rowController().state().kind, UpdateRowState::Kind::failed);
        }
    }
}

namespace {

// Every entry under `root` with its bytes (or link target), so a test can tell that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        // Links are sorted out first because is_directory follows them and would take a link to a
        // folder for the folder. The iterator does not descend into linked folders either.
        if (entry.is_symlink())
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "folder " + std::to_string(int(entry.status().permissions()));
        else
            entries[name] = testing_support::readFile(entry.path());
    }
    return entries;
}

// Names of the direct entries only, enough to spot a work folder left behind.
std::set<std::string> names(const fs::path& folder)
{
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

fs::path makeArchive(const fs::path& contents, const fs::path& archive)
{
    QProcess tar;
    // Packing "." from inside the folder puts the files at the top of the archive, with no folder
    // name around them. The archive must lie outside the packed folder, or tar would meet its own
    // output.
    tar.start("tar", {"-czf", QString::fromStdString(archive.string()), "-C", QString::fromStdString(contents.string()),
                      "."});
    EXPECT_TRUE(tar.waitForFinished(60'000) && tar.exitCode() == 0);
    return archive;
}

// The marker holds one path per line, relative to the folder, for each file the installation put
// there.
void writeMarker(const fs::path& folder, const std::string& files)
{
    testing_support::writeFile(folder / FolderUpdateInstaller::installMarkerName, files);
}

// The list is held by reference and must outlive the installer that gets this launcher. Returning
// true tells the installer that the program started.
FolderUpdateInstaller::Launcher recordingLauncher(std::vector<fs::path>& started)
{
    return [&started](const fs::path& program) {
        started.push_back(program);
        return true;
    };
}

} // namespace

TEST(FolderUpdateInstallerTest, ReplacesAFolderThatIsWhollyItsOwnAndStartsIt)
{
    testing_support::TempDir root;
    const fs::path install = root / "Orvella";
    testing_support::writeFile(install / "Orvella", "old program");
    testing_support::writeFile(install / "Shells" / "old.txt", "old");
    // The marker accounts for every other file in the folder; one left out would make the folder
    // count as shared.
    writeMarker(install, "Orvella\nShells/old.txt\n");
    fs::permissions(install, fs::perms(0755));
    const fs::path release = root / "release";
    testing_support::writeFile(release / "Orvella", "new program");
    testing_support::writeFile(release / "Shells" / "new.txt", "new");
    writeMarker(release, "Orvella\nShells/new.txt\n");
    // This handle goes to prepare twice in this test, so unpacking has to begin at the start of
    // the file wherever the first pass left it.
    QFile archive(QString::fromStdString(makeArchive(release, root / "update.tar.gz").string()));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    // Taken away so that the listing of the parent folder below shows just the copy and the
    // archive.
    fs::remove_all(release);

    std::vector<fs::path> started;
    FolderUpdateInstaller installer(install / "Orvella", recordingLauncher(started));
    ASSERT_EQ(FolderUpdateInstaller::ownFolder(install / "Orvella"), install);
    ASSERT_TRUE(installer.canReplace());
    std::string error;
    ASSERT_TRUE(installer.prepare(archive.handle(), error)) << error;
    EXPECT_EQ(testing_support::readFile(install / "Orvella"), "old program"); // nothing replaced yet
    // A power cut right after the swap keeps it: the new copy is on disk before it takes the
    // program's place, and the folder holding the swap is flushed once it is made.
    std::vector<std::string> seen;
    // The recorder is called at each sync and reads the program's file at that moment, which turns
    // the order of flushing and swapping into text: the first entry still sees the old program,
    // the second already the new one.
    testing_support::SyncRecorder recorder([&](const testing_support::SyncRecorder::Sync& sync) {
        seen.push_back(std::string(sync.kind == testing_support::SyncRecorder::Kind::syncfs ? "syncfs " : "fsync ") +
                       (sync.path == root.path() ? "beside it" : sync.path.filename().string()) + " holding " +
                       testing_support::readFile(install / "Orvella"));
    });
    ASSERT_TRUE(installer.installAndRelaunch(error)) << error;
    ASSERT_EQ(seen.size(), 2u);
    // Only the start and end of this entry are compared, as the name of the work folder being
    // flushed is not fixed by the test.
    EXPECT_EQ(seen[0].rfind("syncfs ", 0), 0u);
    EXPECT_NE(seen[0].find(" holding old program"), std::string::npos);
    EXPECT_EQ(seen[1], "fsync beside it holding new program");
    EXPECT_EQ(testing_support::readFile(install / "Orvella"), "new program");
    EXPECT_TRUE(fs::exists(install / "Shells" / "new.txt"));
    // The folder is exchanged as a whole and not merged, so a file that the new release no longer
    // has is gone.
    EXPECT_FALSE(fs::exists(install / "Shells" / "old.txt"));
    // The new folder takes over the mode of the old one.
    EXPECT_EQ(fs::status(install).permissions(), fs::perms(0755));
    // The program is started from its usual path, so it is the new copy that runs.
    EXPECT_EQ(started, std::vector<fs::path>{install / "Orvella"});
    // No work folder is left beside it, and the new copy can be updated in turn.
    EXPECT_EQ(names(root.path()), (std::set<std::string>{"Orvella", "update.tar.gz"}));
    EXPECT_TRUE(installer.canReplace());

    // An archive without the program is refused and leaves the copy alone.
    testing_support::writeFile(release / "notes.txt", "no program");
    QFile empty(QString::fromStdString(makeArchive(release, root / "empty.tar.gz").string()));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    const auto before = snapshot(root.path());
    EXPECT_FALSE(installer.prepare(empty.handle(), error));
    // A refused archive leaves nothing prepared, so installing afterwards fails as well.
    EXPECT_FALSE(installer.installAndRelaunch(error));
    EXPECT_EQ(snapshot(root.path()), before);

    // A file put into the folder after the update was unpacked stops the swap.
    ASSERT_TRUE(installer.prepare(archive.handle(), error)) << error;
    testing_support::writeFile(install / "letter.odt", "the user's letter");
    const auto withLetter = snapshot(install);
    // Whether the folder is wholly the program's own is judged again at the swap, since files may
    // arrive between unpacking and installing. Otherwise the letter would vanish with the old
    // folder.
    EXPECT_FALSE(installer.installAndRelaunch(error));
    EXPECT_EQ(snapshot(install), withLetter);
    // The unpacked update is cleared away after the refusal too: just the two items this test
    // added since are new.
    EXPECT_EQ(names(root.path()), (std::set<std::string>{"Orvella", "update.tar.gz", "release", "empty.tar.gz"}));
}

TEST(FolderUpdateInstallerTest, ACopySharingItsFolderIsOnlyToldAboutAndNoByteChanges)
{
    struct Case {
        const char* name;
        fs::path program; // relative to the test's folder
        std::function<void(const fs::path&)> lay;
    };
    // Lays out a shared prefix: the program, another tool, data, the user's settings and trash,
    // and a link. "orvella" and "Orvella" under share are two separate folders, so the layout
    // needs a file system that tells case apart.
    const auto prefix = [](const fs::path& at) {
        testing_support::writeFile(at / "bin" / "Orvella", "program");
        testing_support::writeFile(at / "bin" / "other-tool", "another program");
        testing_support::writeFile(at / "share" / "orvella" / "Shells" / "shell.json", "{}");
        testing_support::writeFile(at / "share" / "Orvella" / "config.json", "{\"user\":true}");
        testing_support::writeFile(at / "share" / "Trash" / "files" / "letter.odt", "the user's letter");
        fs::create_symlink("../share/orvella", at / "bin" / "orvella-data");
    };
    // Each layout breaks the rule for an own folder in one way or more: no marker, a file or link
    // the marker does not list, or a marker entry that leads out of the folder with "..". A marker
    // alone is therefore not enough.
    const Case cases[] = {
        {"a prefix such as ~/.local", ".local/bin/Orvella", [&](const fs::path& at) { prefix(at / ".local"); }},
        {"a marked folder install into a prefix's bin",
         ".local/bin/Orvella",
         [&](const fs::path& at) {
             prefix(at / ".local");
             writeMarker(at / ".local" / "bin", "Orvella\n");
         }},
        {"a marked folder with a file of the user's",
         "Orvella/Orvella",
         [](const fs::path& at) {
             testing_support::writeFile(at / "Orvella" / "Orvella", "program");
             testing_support::writeFile(at / "Orvella" / "Shells" / "notes.txt", "the user's notes");
             writeMarker(at / "Orvella", "Orvella\n");
         }},
        {"a marker claiming files outside its folder",
         "Orvella/Orvella",
         [](const fs::path& at) {
             testing_support::writeFile(at / "Orvella" / "Orvella", "program");
             testing_support::writeFile(at / "other" / "file", "someone else's");
             writeMarker(at / "Orvella", "Orvella\n../other/file\n");
         }},
        {"a marked folder holding a link of the user's",
         "Orvella/Orvella",
         [](const fs::path& at) {
             testing_support::writeFile(at / "Orvella" / "Orvella", "program");
             fs::create_symlink("/home", at / "Orvella" / "home");
             writeMarker(at / "Orvella", "Orvella\n");
         }},
        {"an unmarked folder (a build tree)", "build/Orvella",
         [](const fs::path& at) { testing_support::writeFile(at / "build" / "Orvella", "program"); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testing_support::TempDir root;
        testCase.lay(root.path());
        const fs::path program = root.path() / testCase.program;
        const fs::path release = root / "release";
        testing_support::writeFile(release / "Orvella", "new program");
        writeMarker(release, "Orvella\n");
        // The archive is kept in memory and its files are removed again, so that the snapshot
        // below holds nothing but the layout under test.
        const QByteArray archive = QByteArray::fromStdString(
            testing_support::readFile(makeArchive(release, root / "update.tar.gz")));
        fs::remove_all(release);
        fs::remove(root / "update.tar.gz");
        // Must be taken after the clean-up and before the installer is made, so that any later
        // change shows.
        const auto before = snapshot(root.path());

        auto installer = std::make_shared<FolderUpdateInstaller>(program, [](const fs::path&) { return true; });
        EXPECT_FALSE(FolderUpdateInstaller::ownFolder(program));
        EXPECT_FALSE(installer->canReplace());
        // Through the service, as the update row's Install button drives it.
        UpdateRig rig("2.0.0", installer);
        rig.publish("2.1.0", archive);
        EXPECT_EQ(rig.checkNow(), (Outcome{OutcomeKind::updateAvailable, "2.1.0"}));
        rig.service->rowController().install();
        EXPECT_EQ(rig.service->rowController().state().kind, UpdateRowState::Kind::failed);
        EXPECT_EQ(rig.transport->downloads, 0);
        std::string error;
        // Asked directly as well, without the service in front, the installer has to refuse by
        // itself.
        EXPECT_FALSE(installer->installAndRelaunch(error));
        EXPECT_EQ(snapshot(root.path()), before);
    }
}

// Runs the project's real install step, so it needs a finished build in the configured folder.
TEST(FolderUpdateInstallerTest, OnlyTheFolderInstallMarksItsFolderAsItsOwn)
{
    testing_support::TempDir root;
    // A failed assertion in here leaves just this lambda; the test goes on to its own checks.
    const auto install = [&](const fs::path& prefix, QStringList component) {
        QProcess cmake;
        cmake.start(ORVELLA_CMAKE_COMMAND, QStringList{"--install", ORVELLA_BUILD_DIR, "--prefix",
                                                       QString::fromStdString(prefix.string())} +
                                               component);
        ASSERT_TRUE(cmake.waitForFinished(300'000) && cmake.exitCode() == 0) << cmake.readAllStandardError().data();
    };
    install(root / "Orvella", {"--component", "folder"});
    const auto listed = testing_support::readFile(root / "Orvella" / FolderUpdateInstaller::installMarkerName);
    // The generated marker has to name the program as well as the files in the subfolder, since a
    // file it missed would make the new copy count as shared.
    EXPECT_NE(listed.find("Orvella\n"), std::string::npos);
    EXPECT_NE(listed.find("PortablePlayer/"), std::string::npos);
    EXPECT_EQ(FolderUpdateInstaller::ownFolder(root / "Orvella" / "Orvella"), root / "Orvella");
    // Installed again over itself, it stays its own.
    install(root / "Orvella", {"--component", "folder"});
    // The second run writes over files that are already there, and the marker must still account
    // for all of them.
    EXPECT_EQ(FolderUpdateInstaller::ownFolder(root / "Orvella" / "Orvella"), root / "Orvella");

    // Without a component the program goes into the prefix's bin folder, which other programs
    // share, so no marker may appear there.
    install(root / "prefix", {});
    EXPECT_TRUE(fs::is_regular_file(root / "prefix" / "bin" / "Orvella"));
    EXPECT_FALSE(fs::exists(root / "prefix" / "bin" / FolderUpdateInstaller::installMarkerName));
    EXPECT_FALSE(FolderUpdateInstaller::ownFolder(root / "prefix" / "bin" / "Orvella"));
}

TEST(FolderUpdateInstallerTest, UnpacksTheFileThatWasCheckedEvenIfAnotherIsSwappedIn)
{
    testing_support::TempDir root;
    const fs::path install = root / "Orvella";
    testing_support::writeFile(install / "Orvella", "old program");
    writeMarker(install, "Orvella\n");
    // Each call starts from an empty release folder and removes its files again, so the two
    // archives differ in the program's text alone.
    const auto archiveOf = [&](const char* program) {
        const fs::path release = root / "release";
        testing_support::writeFile(release / "Orvella", program);
        writeMarker(release, "Orvella\n");
        const auto bytes = testing_support::readFile(makeArchive(release, root / "archive.tar.gz"));
        fs::remove_all(release);
        fs::remove(root / "archive.tar.gz");
        return QByteArray::fromStdString(bytes);
    };
    // This archive is well formed and has a proper marker. Nothing but its content would stop it,
    // so installing it would succeed if the file were opened again by name.
    const QByteArray swapped = archiveOf("someone else's program");
    auto installer = std::make_shared<FolderUpdateInstaller>(install / "Orvella", [](const fs::path&) { return true; });
    UpdateRig rig("2.0.0", installer);
    rig.publish("2.1.0", archiveOf("new program"));
    const fs::path file = rig.downloads / UpdateDownload::folderName / UpdateDownload::fileName;
    rig.transport->afterWrite = [&] {
        testing_support::writeFile(root / "swap.tar.gz", swapped.toStdString());
        // The rename gives the file's name to the other archive, while the updater's open
        // descriptor still refers to the bytes it wrote. Checking and unpacking through that
        // descriptor is what keeps the two the same.
        fs::rename(root / "swap.tar.gz", file);
    };
    rig.checkNow();
    UpdateRowController& row = rig.service->rowController();
    row.install();
    // The update is ready although the name now leads elsewhere: the swap is not treated as a
    // failure.
    ASSERT_EQ(row.state(), UpdateRowState::readyToInstall("2.1.0"));
    row.install();
    EXPECT_EQ(rig.quits, 1);
    EXPECT_EQ(testing_support::readFile(install / "Orvella"), "new program");
}

TEST(UpdateFeedTest, TheFeedAndKeyAreSettingsAndOnlyHttpsIsFetched)
{
    // The standard store is shared by the whole process, which is why both keys are removed again
    // once the settings are read.
    platform::KeyValueStore& preferences = platform::KeyValueStore::standard();
    EXPECT_EQ(UpdateFeedSettings::load(preferences).feedURL, UpdateFeedSettings::defaultFeedURL);
    preferences.setValue(UpdateFeedSettings::feedURLKey, "https://mirror.test/feed.json");
    preferences.setValue(UpdateFeedSettings::publicKeyKey, "");
    const UpdateFeedSettings settings = UpdateFeedSettings::load(preferences);
    EXPECT_EQ(settings.feedURL, "https://mirror.test/feed.json");
    EXPECT_EQ(settings.publicKey, UpdateFeedSettings::defaultPublicKey);
    preferences.removeValue(UpdateFeedSettings::feedURLKey);
    preferences.removeValue(UpdateFeedSettings::publicKeyKey);

    NetworkUpdateTransport transport;
    // The first two have another scheme, the third has the right one but no host, and the last is
    // no address at all.
    for (const char* url : {"http://updates.test/feed.json", "file:///etc/passwd", "https://", "not a url"}) {
        SCOPED_TRACE(url);
        std::optional<UpdateTransport::Response> answer;
        transport.fetch(url, 1024, [&](UpdateTransport::Response response) { answer = response; });
        // The refusal has to come during the call itself: no event loop runs here that could
        // deliver it later.
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->reached);
    }
}
