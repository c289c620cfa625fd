#include "ModelTestSupport.h"

#include "Orvella/Model/AppUpdateService.h"
#include "Platform/Hashing.h"

#include <QByteArray>
#include <QProcess>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>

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
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), qsizetype(size)).toBase64().toStdString();
    }
    std::string sign(const std::string& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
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

    void fetch(const std::string& url, std::int64_t, std::function<void(Response)> done) override
    {
        ++fetches;
        if (const auto found = feeds.find(url); found != feeds.end())
            done(found->second);
    }
    void download(const std::string& url, const fs::path& file, std::int64_t, std::function<void(std::int64_t)> expected,
                  std::function<void(std::int64_t)> received, std::function<void(Response)> done) override
    {
        ++downloads;
        const auto found = archives.find(url);
        if (found == archives.end())
            return done({false, {}, "unreachable"});
        testing_support::writeFile(file, found->second.toStdString());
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
    bool prepare(const fs::path& archive, std::string&) override
    {
        archivesSeen.push_back(testing_support::readFile(archive));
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

struct UpdateRig {
    testing_support::FakeTime time;
    testing_support::TempDir downloads;
    TestKey key;
    InMemoryConfigStore store;
    bool wallUp = false;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    FeedUpdater* updater = nullptr;
    int quits = 0;
    std::unique_ptr<AppUpdateService> service;

    explicit UpdateRig(std::string running = "2.0.0")
    {
        service = std::make_unique<AppUpdateService>(
            store, [this] { return wallUp; }, AppVersionInfo{running, "40"},
            [this, running](UpdaterUserDriver& driver, UpdaterDelegate& delegate) {
                auto made = std::make_unique<FeedUpdater>(UpdateFeedSettings{feedURL, key.publicKey()}, running,
                                                          transport, installer, downloads.path(), driver, delegate);
                made->setQuit([this] { ++quits; });
                updater = made.get();
                return made;
            });
    }

    // A feed offering `version` whose archive holds `archive`; signed unless told otherwise.
    void publish(const std::string& version, const QByteArray& archive, bool signedCorrectly = true)
    {
        const std::string sha = platform::sha256Hex(archive.toStdString());
        const std::string signature =
            key.sign(UpdateItem::signedMessage(signedCorrectly ? version : "9.9.9", "57", archive.size(), sha));
        const nlohmann::json feed = {{"version", version}, {"build", "57"},         {"notes", "<p>Faster export</p>"},
                                     {"url", archiveURL},  {"size", archive.size()}, {"sha256", sha},
                                     {"signature", signature}};
        transport->feeds[feedURL] = {true, QByteArray::fromStdString(feed.dump()), {}};
        transport->archives[archiveURL] = archive;
    }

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
    EXPECT_EQ((AppVersionInfo{"2.1.0", "57"}).display(), "2.1.0 (57)");
    EXPECT_EQ((AppVersionInfo{"2.1.0", std::nullopt}).display(), "2.1.0");
    EXPECT_EQ((AppVersionInfo{std::nullopt, "57"}).display(), "unknown");
}

TEST(AppUpdateServiceTest, ChecksAfterThreeMinutesThenAtMostDailyAndNeverWhileTheWallIsUp)
{
    UpdateRig rig;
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
        rig.service->checkNow([&](Outcome outcome) { answers.push_back(outcome); });
        rig.service->checkNow([&](Outcome outcome) { answers.push_back(outcome); });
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
    EXPECT_EQ(row.state(), UpdateRowState::available("2.1.0", "Faster export"));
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
    rig.transport->archives[archiveURL] = "the new programme"; // one byte more, other bytes
    rig.checkNow();
    UpdateRowController& row = rig.service->rowController();
    row.install();
    EXPECT_TRUE(rig.installer->archivesSeen.empty());
    EXPECT_EQ(rig.installer->installs, 0);
    EXPECT_EQ(row.state().kind, UpdateRowState::Kind::failed);
    EXPECT_EQ(rig.store.config().dismissedUpdateVersion, std::nullopt); // not the user's dismissal
    EXPECT_FALSE(fs::exists(rig.downloads / "orvella-update.tar.gz"));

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
    rig.installer->replaceable = false;
    rig.publish("2.1.0", "the new program");
    rig.checkNow();
    rig.service->rowController().install();
    EXPECT_EQ(rig.transport->downloads, 0);
    EXPECT_EQ(rig.service->rowController().state(),
              UpdateRowState::failed("Version 2.1.0 is available. This copy is updated through the system’s software "
                                     "updates."));
}

TEST(AppUpdateServiceTest, NotNowIsRememberedAcrossBackgroundChecks)
{
    UpdateRig rig;
    rig.publish("2.1.0", "x");
    rig.time.advance(180);
    UpdateRowController& row = rig.service->rowController();
    ASSERT_EQ(row.state().kind, UpdateRowState::Kind::available);
    row.dismiss();
    EXPECT_EQ(rig.store.config().dismissedUpdateVersion, "2.1.0");
    rig.time.advance(86'400);
    EXPECT_EQ(rig.transport->fetches, 2);
    EXPECT_EQ(row.state(), UpdateRowState::hidden());
    EXPECT_EQ(rig.checkNow(), (Outcome{OutcomeKind::updateAvailable, "2.1.0"}));
    EXPECT_EQ(row.state().kind, UpdateRowState::Kind::available);
}

TEST(FolderUpdateInstallerTest, ReplacesAFolderCopyBesideItselfAndStartsIt)
{
    testing_support::TempDir root;
    const fs::path install = root / "Orvella";
    testing_support::writeFile(install / "Orvella", "old program");
    testing_support::writeFile(install / "Shells" / "old.txt", "old");
    const fs::path release = root / "release";
    testing_support::writeFile(release / "Orvella", "new program");
    testing_support::writeFile(release / "Shells" / "new.txt", "new");
    const fs::path archive = root / "update.tar.gz";
    QProcess tar;
    tar.start("tar", {"-czf", QString::fromStdString(archive.string()), "-C", QString::fromStdString(release.string()),
                      "."});
    ASSERT_TRUE(tar.waitForFinished(60'000) && tar.exitCode() == 0);

    std::vector<fs::path> started;
    FolderUpdateInstaller installer(install / "Orvella", [&](const fs::path& program) {
        started.push_back(program);
        return true;
    });
    ASSERT_TRUE(installer.canReplace());
    std::string error;
    ASSERT_TRUE(installer.prepare(archive, error)) << error;
    EXPECT_EQ(testing_support::readFile(install / "Orvella"), "old program"); // nothing replaced yet
    ASSERT_TRUE(installer.installAndRelaunch(error)) << error;
    EXPECT_EQ(testing_support::readFile(install / "Orvella"), "new program");
    EXPECT_TRUE(fs::exists(install / "Shells" / "new.txt"));
    EXPECT_FALSE(fs::exists(install / "Shells" / "old.txt"));
    EXPECT_FALSE(fs::exists(installer.previousFolder()));
    EXPECT_EQ(started, std::vector<fs::path>{install / "Orvella"});

    // An archive without the program is refused and leaves the copy alone.
    const fs::path empty = root / "empty.tar.gz";
    tar.start("tar", {"-czf", QString::fromStdString(empty.string()), "-C",
                      QString::fromStdString((release / "Shells").string()), "."});
    ASSERT_TRUE(tar.waitForFinished(60'000) && tar.exitCode() == 0);
    EXPECT_FALSE(installer.prepare(empty, error));
    EXPECT_FALSE(installer.installAndRelaunch(error));
    EXPECT_EQ(testing_support::readFile(install / "Orvella"), "new program");

    EXPECT_FALSE(FolderUpdateInstaller(fs::path("/usr/bin/Orvella"), {}).canReplace());
    EXPECT_TRUE(FolderUpdateInstaller::isSystemInstallation("/usr/local/bin/Orvella"));
    EXPECT_FALSE(FolderUpdateInstaller::isSystemInstallation("/opt/Orvella/Orvella"));
}

TEST(UpdateFeedTest, TheFeedAndKeyAreSettingsAndOnlyHttpsIsFetched)
{
    EXPECT_EQ(UpdateFeedSettings::load().feedURL, UpdateFeedSettings::defaultFeedURL);
    platform::KeyValueStore::standard().setValue(UpdateFeedSettings::feedURLKey, "https://mirror.test/feed.json");
    platform::KeyValueStore::standard().setValue(UpdateFeedSettings::publicKeyKey, "");
    const UpdateFeedSettings settings = UpdateFeedSettings::load();
    EXPECT_EQ(settings.feedURL, "https://mirror.test/feed.json");
    EXPECT_EQ(settings.publicKey, UpdateFeedSettings::defaultPublicKey);
    platform::KeyValueStore::standard().removeValue(UpdateFeedSettings::feedURLKey);
    platform::KeyValueStore::standard().removeValue(UpdateFeedSettings::publicKeyKey);

    NetworkUpdateTransport transport;
    for (const char* url : {"http://updates.test/feed.json", "file:///etc/passwd", "https://", "not a url"}) {
        SCOPED_TRACE(url);
        std::optional<UpdateTransport::Response> answer;
        transport.fetch(url, 1024, [&](UpdateTransport::Response response) { answer = response; });
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->reached);
    }
}
