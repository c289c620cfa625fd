/*
 * Checks the shell's configuration file from reading through damage and recovery to saving. A load
 * takes the file member by member; what fails comes from the last good copy if there is one, and
 * otherwise from the defaults, after which the file is mended and the damaged one kept beside it.
 * A save is queued on the process's single lane of file writes, which writes the file first and
 * its copy after it. Loads through a store see a queued save at once, but tests that read the file
 * directly must call landed() first. Every fixture test has its own scratch storage, whose log is
 * checked as part of the behaviour.
 */
#include "ModelTestSupport.h"
#include "ScratchStick.h"

#include "Orvella/Model/ConfigStore.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Platform/Tasks.h"
#include "support/InjectedFileFaults.h"
#include "support/SyncRecorder.h"

#include <QSemaphore>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

using namespace orvella;
using nlohmann::json;
using testing_support::readFile;
using testing_support::writeFile;
using model_testing::ScratchStick;

namespace {
// Until the process's lane of file writes has made every write asked so far.
void landed() { platform::ThreadTaskQueue::fileWrites().waitForWorkers(); }
} // namespace

namespace {

// The sound document that tests change one part of at a time. It is built anew on each call, so a
// change never leaks into another case. Its session has no stop time and is therefore still open,
// and its first folder alone has a bookmark, stored as base64 text.
json validConfig()
{
    return json{{"version", 1},
                {"folders", json::array({{{"path", "/photos/one"}, {"bookmark", "Ym9va21hcms="}}, {{"path", "/photos/two"}}})},
                {"presetId", "classic"},
                {"useEveryScreen", false},
                {"photoSeconds", 12.5},
                {"includeVideos", false},
                {"order", "byName"},
                {"transitionSeconds", 1},
                {"preventSamePhotoOnTwoScreens", false},
                {"startWithLogin", true},
                {"dismissedUpdateVersion", "2.0"},
                {"window", {{"x", 10}, {"y", 20}, {"width", 800}, {"height", 600}}},
                {"session",
                 {{"startedUtc", "2024-05-01T09:30:00Z"},
                  {"heartbeatUtc", "2024-05-01T10:30:00Z"},
                  {"presetId", "classic"},
                  {"folders", json::array({{{"path", "/photos/one"}}})}}}};
}

// A moment on 1 May 2024, the day used in validConfig(): utc(9, 30, 0) equals
// "2024-05-01T09:30:00Z". The cast brings the sum to the precision of the platform's time points
// so that they compare directly.
platform::TimePoint utc(int hour, int minute, int second)
{
    using namespace std::chrono;
    return time_point_cast<platform::TimePoint::duration>(sys_days(year(2024) / May / 1) + hours(hour) +
                                                          minutes(minute) + seconds(second));
}

class ConfigStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return storage.storageFolder() / "config.json"; }
    // Passes storeDefaults as it stands at the time of the call, so a test with its own defaults
    // has to set them first.
    ShellConfig loadText(const std::string& text)
    {
        writeFile(file(), text);
        return JsonConfigStore(file(), storeDefaults).load();
    }
    model_testing::StorageFixture storage;
    // What the store falls back on: the built-in shell's defaults unless a test gives its own.
    ShellConfig storeDefaults = ShellConfig::defaults(BrandProfile{});
};

TEST_F(ConfigStoreTest, ReadsEveryField)
{
    const auto config = loadText(validConfig().dump());
    EXPECT_EQ(config.folders.size(), 2u);
    EXPECT_EQ(config.folders[0].bookmark, std::string("bookmark"));
    EXPECT_EQ(config.folders[1].bookmark, std::nullopt);
    EXPECT_EQ(config.presetId, "classic");
    EXPECT_FALSE(config.useEveryScreen);
    EXPECT_EQ(config.photoSeconds, 12.5);
    EXPECT_EQ(config.order, PhotoOrder::byName);
    // Written in the document as the integer 1, which is accepted where a fraction is allowed.
    EXPECT_EQ(config.transitionSeconds, 1.0);
    EXPECT_TRUE(config.startWithLogin);
    EXPECT_EQ(config.dismissedUpdateVersion, std::string("2.0"));
    EXPECT_EQ(config.window, (WindowPlacement{10, 20, 800, 600}));
    ASSERT_TRUE(config.session);
    EXPECT_EQ(config.session->startedUtc, utc(9, 30, 0));
    EXPECT_EQ(config.session->heartbeatUtc, utc(10, 30, 0));
    // Absent in the document and no failure: a session without a stop time is one that is still
    // running.
    EXPECT_EQ(config.session->stoppedUtc, std::nullopt);
    EXPECT_TRUE(storage.logMessages().empty());
}

// Without a last good copy, a member that fails takes its default and every other member is
// kept; the file is set aside and replaced by what was read.
TEST_F(ConfigStoreTest, AMemberThatFailsTakesItsDefaultAndTheOthersAreKept)
{
    // Each case names one change to the sound document and the member that should fall back
    // because of it.
    struct Case {
        std::string name;
        std::function<void(json&)> change;
        // The member that fails; empty: all of them.
        std::string member;
    };
    std::vector<Case> cases;
    // These members are required, so leaving one out or setting it to null counts as a failure.
    // photoSeconds and window are not in the list because they may be absent; saving leaves them
    // out when they have no value.
    for (const char* key : {"version", "folders", "presetId", "useEveryScreen", "includeVideos", "order",
                            "preventSamePhotoOnTwoScreens", "startWithLogin"}) {
        cases.push_back({std::string("missing ") + key, [key](json& c) { c.erase(key); }, key});
        cases.push_back({std::string("null ") + key, [key](json& c) { c[key] = nullptr; }, key});
    }
    // Unlike the corner in the branding file, the order must match exactly, capitals included. The
    // session stands or falls as a whole: one unreadable date or one folder without a path drops
    // all of it.
    const Case more[] = {
        {"version a text", [](json& c) { c["version"] = "1"; }, "version"},
        {"folders an object", [](json& c) { c["folders"] = json::object(); }, "folders"},
        {"screens a text", [](json& c) { c["useEveryScreen"] = "true"; }, "useEveryScreen"},
        {"photo seconds a text", [](json& c) { c["photoSeconds"] = "8"; }, "photoSeconds"},
        {"order with a capital", [](json& c) { c["order"] = "Shuffled"; }, "order"},
        {"order unknown", [](json& c) { c["order"] = "random"; }, "order"},
        {"window without height", [](json& c) { c["window"].erase("height"); }, "window"},
        {"session without heartbeat", [](json& c) { c["session"].erase("heartbeatUtc"); }, "session"},
        {"session folder without path", [](json& c) { c["session"]["folders"][0] = json::object(); }, "session"},
        {"date with fractional seconds", [](json& c) { c["session"]["startedUtc"] = "2024-05-01T09:30:00.5Z"; }, "session"},
        {"date without zone", [](json& c) { c["session"]["startedUtc"] = "2024-05-01T09:30:00"; }, "session"},
        {"date a number", [](json& c) { c["session"]["startedUtc"] = 736000000; }, "session"},
        {"impossible date", [](json& c) { c["session"]["startedUtc"] = "2024-02-30T09:30:00Z"; }, "session"},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    cases.push_back({"empty object", [](json& c) { c = json::object(); }, ""});
    cases.push_back({"a list", [](json& c) { c = json::array(); }, ""});

    BrandProfile profile;
    // Differs from the "classic" of validConfig(), so a preset that fell back can be told from one
    // that was kept.
    profile.defaultPresetId = "memory-table";
    storeDefaults = ShellConfig::defaults(profile);
    const json defaults = storeDefaults.toJson();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Mending the file in one case also leaves a last good copy. If it stayed, the next case
        // would be read from that copy and never reach the defaults.
        for (const char* name : {"shell.log", "config.json.damaged", "config.json.last-good"})
            std::filesystem::remove(storage.storageFolder() / name);
        auto body = validConfig();
        testCase.change(body);
        // Builds the document that the load should amount to. For "order" the value is taken from
        // the defaults and the rest stays; for "session" the defaults hold nothing, so the key is
        // erased; an empty member name means that everything is the default.
        json expected = validConfig();
        if (testCase.member.empty())
            expected = defaults;
        else if (defaults.contains(testCase.member))
            expected[testCase.member] = defaults[testCase.member];
        else
            expected.erase(testCase.member);
        const auto config = loadText(body.dump());
        EXPECT_EQ(config, ShellConfig::fromJson(expected, profile));
        // The whole condition before the question mark is tested first: a failed preset or a
        // wholly unreadable document gives the profile's preset, and any other failure leaves
        // "classic".
        EXPECT_EQ(config.presetId, testCase.member == "presetId" || testCase.member.empty() ? "memory-table" : "classic");
        const auto messages = storage.logMessages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_TRUE(messages[0].starts_with("Config could not be read (")) << messages[0];
        EXPECT_TRUE(messages[0].ends_with("); using defaults.")) << messages[0];
        EXPECT_EQ(messages[1], "The damaged config is kept as " + (storage.storageFolder() / "config.json.damaged").string() + ".");
        // The file is set aside exactly as it was, with the values that could not be read still in
        // it.
        EXPECT_EQ(readFile(storage.storageFolder() / "config.json.damaged"), body.dump());
        EXPECT_EQ(JsonConfigStore(file(), storeDefaults).load(), config) << "the file now holds what was read";
        // The second load added no line, so the mended file reads without complaint.
        EXPECT_EQ(storage.logMessages().size(), 2u);
    }
    // A folder that cannot be read leaves the others chosen.
    for (const auto& breakFolder : std::vector<std::function<void(json&)>>{
             [](json& c) { c["folders"][0].erase("path"); }, [](json& c) { c["folders"][0]["bookmark"] = "***"; }}) {
        // The load before this one left a good copy, which would bring the broken folder back
        // whole and hide that it is dropped.
        std::filesystem::remove(storage.storageFolder() / "config.json.last-good");
        auto body = validConfig();
        breakFolder(body);
        // The whole entry goes in both cases: a bookmark that cannot be decoded costs the folder
        // even though its path was fine.
        EXPECT_EQ(loadText(body.dump()).folders, (std::vector<FolderReference>{{"/photos/two", std::nullopt}}));
    }
    std::filesystem::remove(storage.storageFolder() / "config.json.last-good");
    EXPECT_EQ(loadText("not json {"), storeDefaults);
}

// A damaged file (cut short, emptied, not JSON, gone, or with members that fail) is read from
// its last good copy: the open session resumes, and what the damaged file still held is kept.
TEST_F(ConfigStoreTest, ADamagedFileIsReadFromItsLastGoodCopy)
{
    auto saved = ShellConfig::fromJson(validConfig(), BrandProfile{});
    saved.session->stoppedUtc.reset();
    // Each damage runs after a good save, so both the file and its copy exist when it strikes.
    const struct {
        const char* name;
        std::function<void()> damage;
    } damages[] = {
        {"cut short", [this] { writeFile(file(), readFile(file()).substr(0, 200)); }},
        {"empty", [this] { writeFile(file(), ""); }},
        {"not JSON", [this] { writeFile(file(), "\x7f\x45\x4c\x46 garbage"); }},
        {"gone", [this] { std::filesystem::remove(file()); }},
        {"a folder in its place", [this] {
             // The file has to go first, as a folder cannot be created where a file of that name
             // stands.
             std::filesystem::remove(file());
             std::filesystem::create_directories(file());
         }},
        {"members that fail", [this] {
             // The order, the folders and the session fail and come from the copy. With a copy at
             // hand both folders return, where without one the unreadable folder would just be
             // dropped. startWithLogin is readable, so its newer value of false wins over the
             // copy's true.
             auto document = json::parse(readFile(file()));
             document["order"] = "Shuffled";
             document["folders"][1] = 7;
             document["session"]["heartbeatUtc"] = nullptr;
             document["startWithLogin"] = false; // changed after the copy was written
             writeFile(file(), document.dump());
         }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::filesystem::remove(storage.storageFolder() / "shell.log");
        // The store is a temporary, and a store that goes waits for its file's writes. The file
        // and its copy are therefore complete before the damage is done.
        JsonConfigStore(file()).save(saved);
        damage.damage();
        JsonConfigStore store(file());
        // Every damage but the last leaves nothing usable, so the result is the saved
        // configuration itself. Even a missing file is restored, because its copy shows that there
        // once was one.
        auto expected = saved;
        if (std::string_view(damage.name) == "members that fail")
            expected.startWithLogin = false;
        EXPECT_EQ(store.load(), expected);
        EXPECT_EQ(store.takeRecovery(), SettingsRecovery::restoredFromLastGoodCopy);
        EXPECT_EQ(store.takeRecovery(), SettingsRecovery::none) << "told once";
        EXPECT_EQ(JsonConfigStore(file()).load(), expected) << "the file is mended";
        const auto messages = storage.logMessages();
        ASSERT_FALSE(messages.empty());
        EXPECT_TRUE(messages[0].ends_with("); using its last good copy.")) << messages[0];
        // What was set aside may be a folder, so it is removed with its contents. Left in place,
        // it would make the next damaged file take a numbered name.
        std::filesystem::remove_all(storage.storageFolder() / "config.json.damaged");
    }
}

TEST_F(ConfigStoreTest, DamagedFilesAreKeptWithoutReplacingOneAnother)
{
    // Gives the file a good copy, so each load below mends it and the next text damages a sound
    // file again.
    JsonConfigStore(file()).save(ShellConfig::defaults(BrandProfile{}));
    for (const char* damaged : {"{ first", "{ second", "{ third"}) {
        writeFile(file(), damaged);
        JsonConfigStore(file()).load();
    }
    // The first keeps the plain name and later ones count from 2, so the earliest damaged file is
    // never overwritten.
    EXPECT_EQ(readFile(storage.storageFolder() / "config.json.damaged"), "{ first");
    EXPECT_EQ(readFile(storage.storageFolder() / "config.json.damaged-2"), "{ second");
    EXPECT_EQ(readFile(storage.storageFolder() / "config.json.damaged-3"), "{ third");
}

TEST_F(ConfigStoreTest, ADamagedFileWithoutACopyOrWithADamagedCopyGivesTheDefaults)
{
    // An empty copy is as useless as a missing one, and both must end in the defaults.
    for (const bool copyDamaged : {false, true}) {
        SCOPED_TRACE(copyDamaged ? "copy damaged" : "no copy");
        JsonConfigStore(file()).save(ShellConfig::fromJson(validConfig(), BrandProfile{}));
        if (copyDamaged)
            writeFile(storage.storageFolder() / "config.json.last-good", "");
        else
            std::filesystem::remove(storage.storageFolder() / "config.json.last-good");
        // Cut off inside the folder list, the text is not JSON at all, so not even the version
        // before the cut is used.
        writeFile(file(), "{\"version\": 1, \"folders\": [");
        JsonConfigStore store(file());
        EXPECT_EQ(store.load(), ShellConfig::defaults(BrandProfile{}));
        // This result tells that settings were lost, as distinct from having been restored from
        // the copy.
        EXPECT_EQ(store.takeRecovery(), SettingsRecovery::notRead);
        std::filesystem::remove_all(storage.storageFolder() / "config.json.damaged");
    }
}

TEST_F(ConfigStoreTest, AMissingFileGivesTheDefaultsSilently)
{
    // Neither file nor copy exists, which is a first start. This differs from a file that is gone
    // while its copy remains, which counts as damage.
    EXPECT_EQ(JsonConfigStore(file()).load(), ShellConfig::defaults(BrandProfile{}));
    EXPECT_TRUE(storage.logMessages().empty());
}

TEST_F(ConfigStoreTest, DatesWithAnOffsetAreRead)
{
    auto body = validConfig();
    // The offset is subtracted to get UTC: 11:30 at +02:00 is 09:30, and below 09:00 at -01:30 is
    // 10:30.
    body["session"]["startedUtc"] = "2024-05-01T11:30:00+02:00";
    body["session"]["stoppedUtc"] = "2024-05-01T09:00:00-01:30";
    const auto config = loadText(body.dump());
    ASSERT_TRUE(config.session);
    EXPECT_EQ(config.session->startedUtc, utc(9, 30, 0));
    EXPECT_EQ(config.session->stoppedUtc, utc(10, 30, 0));
}

TEST_F(ConfigStoreTest, ANonFiniteNumberCountsAsAbsentSoLaterSavesStillWork)
{
    // A comma-decimal locale must not change how the numbers' points are read.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        testing_support::ScopedLocale scoped(locale);
        // The locale may not be installed on the machine; its pass is then left out and the others
        // still run.
        if (!scoped.available())
            continue;
        // 1.5e999 is far beyond the range of a double. Such a number counts as absent and not as
        // damage, so the other members keep their values.
        const auto config = loadText(R"({"version": 1, "folders": [], "presetId": "classic", "useEveryScreen": true,
            "photoSeconds": 1.5e999, "includeVideos": true, "order": "shuffled", "transitionSeconds": -1e999,
            "preventSamePhotoOnTwoScreens": true, "startWithLogin": false,
            "window": {"x": 1e999, "y": 0.5, "width": 10, "height": 10}})");
        EXPECT_EQ(config.presetId, "classic") << ::testing::PrintToString(storage.logMessages());
        EXPECT_EQ(config.photoSeconds, std::nullopt);
        EXPECT_EQ(config.transitionSeconds, std::nullopt);
        // One coordinate that is not finite drops the whole window, though the other three are
        // sound.
        EXPECT_EQ(config.window, std::nullopt);
        auto body = validConfig();
        // A reader that followed a comma locale would stop at the point and get 2.
        body["photoSeconds"] = 2.5;
        EXPECT_EQ(loadText(body.dump()).photoSeconds, 2.5);
    }
    const auto config = loadText(R"({"version": 1, "folders": [], "presetId": "classic", "useEveryScreen": true,
        "photoSeconds": 1e999, "includeVideos": true, "order": "shuffled", "transitionSeconds": -1e999,
        "preventSamePhotoOnTwoScreens": true, "startWithLogin": false,
        "window": {"x": 1e999, "y": 0, "width": 10, "height": 10}})");

    // A heartbeat save right after such a load. Had an infinite value been kept in the
    // configuration, it could not be written as JSON and each later save would fail too.
    auto beating = config;
    beating.session = PlaybackSession{utc(9, 0, 0), utc(9, 1, 0), std::nullopt, "classic", {}};
    JsonConfigStore(file()).save(beating);
    EXPECT_EQ(JsonConfigStore(file()).load(), beating);
    EXPECT_TRUE(storage.logMessages().empty());
}

TEST_F(ConfigStoreTest, SavingWritesSortedKeysLeavesOutAbsentValuesAndIsStable)
{
    auto config = ShellConfig::defaults(BrandProfile{});
    // The second bookmark holds raw bytes that are not valid UTF-8, so it cannot go into the JSON
    // as plain text.
    config.folders = {{"/photos/one", std::nullopt}, {"/photos/two", std::string("\x01\x02\xff", 3)}};
    config.session = PlaybackSession{utc(9, 30, 0), utc(9, 31, 0), std::nullopt, "photo-wall", config.folders};
    JsonConfigStore store(file());
    store.save(config);
    landed();
    const auto first = readFile(file());
    // Reading the file and saving the result must give the same bytes, or the file would keep
    // changing with no change in its content.
    store.save(store.load());
    landed();
    EXPECT_EQ(readFile(file()), first);

    const auto written = json::parse(first);
    EXPECT_FALSE(written.contains("photoSeconds"));
    EXPECT_FALSE(written.contains("window"));
    EXPECT_FALSE(written["session"].contains("stoppedUtc"));
    EXPECT_FALSE(written["folders"][0].contains("bookmark"));
    // The bytes 01 02 ff split into the six-bit values 0, 16, 11 and 63, which base64 writes as A,
    // Q, L and /.
    EXPECT_EQ(written["folders"][1]["bookmark"], "AQL/");
    EXPECT_EQ(written["session"]["startedUtc"], "2024-05-01T09:30:00Z");
    EXPECT_EQ(written["order"], "shuffled");
    // Compared on the raw text, because the parsed object sorts its keys itself and would hide the
    // order in the file.
    EXPECT_LT(first.find("\"folders\""), first.find("\"includeVideos\""));
    EXPECT_EQ(store.load(), config);
}

TEST_F(ConfigStoreTest, AValueThatCannotBeWrittenLeavesTheFileAndLogs)
{
    JsonConfigStore store(file());
    auto config = ShellConfig::defaults(BrandProfile{});
    store.save(config);
    landed();
    // Taken after a good save, when the file and its copy are the same; both must still hold this
    // after the failed saves below.
    const auto before = readFile(file());
    EXPECT_EQ(readFile(storage.storageFolder() / "config.json.last-good"), before);
    // JSON has no form for NaN, so this save has to fail before either the file or the copy is
    // touched.
    config.photoSeconds = std::numeric_limits<double>::quiet_NaN();
    store.save(config);
    landed();
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(readFile(storage.storageFolder() / "config.json.last-good"), before);
    const auto messages = storage.logMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Config could not be saved: ")) << messages[0];

    std::filesystem::remove(file());
    // Now the value is fine but the place is blocked by a folder that is not empty. The copy is
    // written only once the file itself has been, so it keeps the last content that landed.
    std::filesystem::create_directories(file() / "in-the-way");
    store.save(ShellConfig::defaults(BrandProfile{}));
    landed();
    EXPECT_EQ(storage.logMessages().size(), 2u);
    EXPECT_EQ(readFile(storage.storageFolder() / "config.json.last-good"), before) << "a failed write leaves the copy";
}

// The wall's heartbeat saves while the show paints on the same thread: a disk that takes its
// time (here the lane held) never holds that thread. A load meanwhile reads what was saved; the
// file takes each save whole and in turn, every fsync made off the thread that saved.
TEST_F(ConfigStoreTest, ASaveNeverWaitsForTheDiskAndIsReadBackAsSaved)
{
    JsonConfigStore store(file());
    auto config = ShellConfig::defaults(BrandProfile{});
    config.session = PlaybackSession{utc(9, 0, 0), utc(9, 0, 0), std::nullopt, "memory-table", {}};
    store.save(config);
    landed();
    const auto before = readFile(file());

    // The recorder's callback runs on whichever thread makes the sync, which here is the lane's,
    // so what it shares with the test is guarded.
    std::mutex mutex;
    std::vector<platform::TimePoint> landedBeats;
    int syncsOnTheSavingThread = 0;
    testing_support::SyncRecorder syncs([&](const testing_support::SyncRecorder::Sync& sync) {
        std::lock_guard lock(mutex);
        // The test body saves from the main thread, so a sync seen there would mean that a save
        // had waited for the disk.
        if (platform::isMainThread())
            ++syncsOnTheSavingThread;
        // The folder is synced after each rename: what the file holds then.
        if (sync.path == storage.storageFolder())
            landedBeats.push_back(ShellConfig::fromJson(json::parse(readFile(file())), BrandProfile{}).session->heartbeatUtc);
    });
    {
        // Made before the disk stalls: a store that goes waits for its file's writes.
        JsonConfigStore other(file());
        // Starts with nothing to acquire, so the task queued next blocks the lane, and all saves
        // behind it, until the release below.
        QSemaphore disk;
        platform::ThreadTaskQueue::fileWrites().run([&disk] { disk.acquire(); });
        // The heartbeats 09:01, 09:02 and 09:03 make each save distinguishable in the file, which
        // shows the order in which they land.
        for (int minute = 1; minute <= 3; ++minute) {
            config.session->heartbeatUtc = utc(9, minute, 0);
            store.save(config);
            EXPECT_EQ(store.load(), config) << "a load reads the save the disk has not taken yet";
            EXPECT_EQ(other.load(), config) << "so does another store of the same file";
        }
        EXPECT_EQ(readFile(file()), before) << "the disk has taken nothing yet";
        // Must come before the block ends: the other store waits for the file's writes when it
        // goes, and with the lane still held it would never finish.
        disk.release();
    }
    landed();
    // The lane is empty and this store is new, so the last save is now read from the file and not
    // from a queued write.
    EXPECT_EQ(JsonConfigStore(file()).load(), config);
    EXPECT_EQ(readFile(storage.storageFolder() / "config.json.last-good"), readFile(file()));
    std::lock_guard lock(mutex);
    EXPECT_EQ(syncsOnTheSavingThread, 0);
    // Each heartbeat is seen twice, once after the file's rename and once after the copy's, giving
    // 1, 1, 2, 2, 3, 3. Saves are not merged, or there would be fewer than six entries.
    EXPECT_TRUE(std::is_sorted(landedBeats.begin(), landedBeats.end())) << "a save landed after a later one";
    EXPECT_EQ(landedBeats.size(), 6u) << "the file, then its copy, for each save";
    EXPECT_TRUE(storage.logMessages().empty());
}

// A write the disk refuses is still told in the log, as when the thread that saved made it, and
// the file and its copy keep what they held; a load then reads that again.
TEST_F(ConfigStoreTest, AWriteTheDiskRefusesIsLoggedAndLeavesTheFileAsItWas)
{
    using Call = testing_support::InjectedFileFaults::Call;
    // Each case brings about its own failure, either on the stick itself or by putting injected
    // faults into the second argument, which the test keeps alive while it saves.
    const struct {
        const char* name;
        // Set up on the stick once the file holds its first save; empty: the stick could not be had.
        std::function<std::optional<std::string>(ScratchStick&, std::unique_ptr<testing_support::InjectedFileFaults>&)> fail;
        int error; // told in the process's own language
    } cases[] = {
        {"the disk is full",
         [](ScratchStick& stick, auto&) {
             stick.fillLeaving(0);
             return std::optional<std::string>();
         },
         ENOSPC},
        {"the file system turned read-only",
         [](ScratchStick& stick, auto&) {
             // A text returned here is the reason for skipping, used where the stick cannot be
             // remounted.
             return stick.turnReadOnly() ? std::optional<std::string>() : std::optional<std::string>("no remount");
         },
         EROFS},
        {"the disk reports an error as the file is flushed",
         [](ScratchStick&, auto& faults) {
             // The path is matched by substring, so a sync of any file whose path contains
             // config.json fails, not just that of the file itself.
             faults = std::make_unique<testing_support::InjectedFileFaults>(std::vector<testing_support::InjectedFileFaults::Fault>{
                 {Call::fsync, [](const std::string& path) { return path.find("config.json") != std::string::npos; }, EIO, -1}});
             return std::optional<std::string>();
         },
         EIO},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new stick for each case, so one that was filled or made read-only does not affect the
        // next.
        ScratchStick stick(1 << 20);
        // Skipping returns from the test, so the cases after this one are not run either.
        if (stick.problem())
            GTEST_SKIP() << *stick.problem();
        // The log lies in the fixture's storage and not on the stick, so it can still be written
        // when the stick refuses. It is cleared to leave this case's line alone in it.
        std::filesystem::remove(storage.storageFolder() / AppLog::fileName);
        const auto onStick = stick.root() / "config.json";
        JsonConfigStore store(onStick);
        auto config = ShellConfig::defaults(BrandProfile{});
        config.presetId = "classic";
        store.save(config);
        landed();
        // The first save has landed, so the file and its copy both hold "classic" before the
        // failure is set up.
        const auto before = readFile(onStick);
        std::unique_ptr<testing_support::InjectedFileFaults> faults;
        if (const auto problem = testCase.fail(stick, faults))
            GTEST_SKIP() << *problem;
        config.presetId = "photo-wall";
        store.save(config);
        landed();
        const auto messages = storage.logMessages();
        ASSERT_EQ(messages.size(), 1u);
        // The full text is compared, so the log must name the error of the call that failed and
        // not one from cleaning up after it.
        EXPECT_EQ(messages[0], std::string("Config could not be saved: ") + std::strerror(testCase.error));
        EXPECT_EQ(readFile(onStick), before);
        EXPECT_EQ(readFile(stick.root() / "config.json.last-good"), before);
        // Until it fails, a queued save is what a load returns. Once it has failed it must be
        // forgotten, or the store would go on reporting "photo-wall" while the file says
        // "classic".
        EXPECT_EQ(store.load().presetId, "classic") << "a failed save is not read back";
        faults.reset();
    }
}

TEST(InMemoryConfigStoreTest, CountsSaves)
{
    InMemoryConfigStore store;
    // Loading comes first and must not count as a save, so the count below is still one.
    auto config = store.load();
    config.startWithLogin = true;
    store.save(config);
    EXPECT_EQ(store.saveCount(), 1);
    EXPECT_TRUE(store.load().startWithLogin);
}

} // namespace
