/*
 * Drives the external player launcher against a fake environment, a recording analytics sink and a
 * key-value store. The launcher takes its preference and custom program from the store when
 * constructed, so tests prepare store and environment first and build a second launcher to see
 * what was kept. Opening a video ends in one of the fake's two lists, default application or
 * started process, and adds one event to the sink. The tests compare those lists, the events and
 * the stored values.
 */
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"

#include "Platform/KeyValueStore.h"
#include "support/RecordingAnalyticsSink.h"
#include "support/TestItemIds.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::newItem;

namespace engine {
namespace {

// Answers lookups from its containers and only records launches, so no real player has to be
// installed and none is started.
class FakePlayerEnvironment final : public ExternalPlayerEnvironment {
public:
    std::map<std::string, std::filesystem::path> onPath;
    std::set<std::filesystem::path> executables;
    std::vector<std::filesystem::path> openedWithDefault;
    std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> started;

    std::optional<std::filesystem::path> findExecutable(const std::string& name) const override
    {
        // The method is const, and operator[] would also insert an empty path for an unknown name,
        // making a missing player look installed.
        const auto found = onPath.find(name);
        if (found == onPath.end())
            return std::nullopt;
        return found->second;
    }
    // Only listed paths count, compared as written; the disk is never consulted, so a test can
    // also list a relative path.
    bool isExecutableRegularFile(const std::filesystem::path& path) const override { return executables.count(path) != 0; }
    void openWithDefaultApplication(const std::filesystem::path& file) override { openedWithDefault.push_back(file); }
    void startProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) override
    {
        started.emplace_back(program, arguments);
    }
};

// Each test gets a new fixture, so sink and environment start empty. They are shared pointers so
// that a test can alter the environment under a live launcher and read what it recorded.
class ExternalPlayerLauncherTests : public ::testing::Test {
protected:
    std::shared_ptr<testing_support::RecordingAnalyticsSink> sink = std::make_shared<testing_support::RecordingAnalyticsSink>();
    std::shared_ptr<FakePlayerEnvironment> environment = std::make_shared<FakePlayerEnvironment>();
    std::shared_ptr<platform::KeyValueStore> store = platform::KeyValueStore::standardShared();
    // Must stay declared after store: members are initialised in declaration order, and this
    // reference binds to the object store points to.
    platform::KeyValueStore& defaults = *store;
};

TEST_F(ExternalPlayerLauncherTests, FirstUseStoresTheDefaultAndOffersOnlyPlayersThatExistHere)
{
    ExternalPlayerLauncher launcher(store, sink, environment);
    // Construction alone writes the default; no setter has run yet.
    EXPECT_EQ(defaults.stringValue(ExternalPlayerLauncher::preferredPlayerKey), "system_default");
    EXPECT_EQ(launcher.detectedPlayers(), (std::vector<ExternalPlayer>{ExternalPlayer::systemDefault, ExternalPlayer::custom}));

    environment->onPath["vlc"] = "/usr/bin/vlc";
    environment->onPath["iina"] = "/usr/bin/iina";
    environment->onPath["quicktime"] = "/usr/bin/quicktime";
    // The lookup results changed after construction, so detection runs again before the list is
    // read. All three names now resolve, yet only vlc joins the two entries that were there
    // without any lookup.
    launcher.detectPlayers();
    EXPECT_EQ(launcher.detectedPlayers(),
              (std::vector<ExternalPlayer>{ExternalPlayer::systemDefault, ExternalPlayer::vlc, ExternalPlayer::custom}));
}

TEST_F(ExternalPlayerLauncherTests, StoredPreferenceIsReadExactlyAndDroppedWhenNotInstalled)
{
    struct Case {
        const char* stored;
        bool vlcInstalled;
        ExternalPlayer expected;
    };
    // Matching is exact: "VLC" falls back to the system default even with vlc installed, and
    // "custom" is kept although no program is set.
    const Case cases[] = {
        {"vlc", true, ExternalPlayer::vlc},
        {"VLC", true, ExternalPlayer::systemDefault},
        {"vlc", false, ExternalPlayer::systemDefault},
        {"iina", true, ExternalPlayer::systemDefault},
        {"quicktime", true, ExternalPlayer::systemDefault},
        {"custom", false, ExternalPlayer::custom},
        {"nonsense", false, ExternalPlayer::systemDefault},
    };
    for (const auto& testCase : cases) {
        defaults.setValue(ExternalPlayerLauncher::preferredPlayerKey, testCase.stored);
        // Without this, the vlc path of the second row would still be present in the third, which
        // needs it absent.
        environment->onPath.clear();
        if (testCase.vlcInstalled)
            environment->onPath["vlc"] = "/usr/bin/vlc";
        ExternalPlayerLauncher launcher(store, sink, environment);
        EXPECT_EQ(launcher.preferredPlayer(), testCase.expected) << testCase.stored;
        // The fallback is written back too: after "nonsense" the store holds the text of
        // systemDefault.
        EXPECT_EQ(defaults.stringValue(ExternalPlayerLauncher::preferredPlayerKey), std::string(enumText(testCase.expected)))
            << testCase.stored;
    }
}

TEST_F(ExternalPlayerLauncherTests, OpensWithTheChosenPlayerThroughAnArgumentList)
{
    environment->onPath["vlc"] = "/usr/bin/vlc";
    environment->executables = {"/opt/players/mpv"};
    ExternalPlayerLauncher launcher(store, sink, environment);

    // A shell would split this name at its spaces and semicolon; the argument check below expects
    // it whole, as a single element.
    const std::filesystem::path video = "/media/clips/a b; rm -rf ~.mov";
    launcher.open(video, "tier1", "local_folder", "keyboard_O");
    ASSERT_EQ(environment->openedWithDefault, std::vector<std::filesystem::path>{video});

    launcher.setPreferredPlayer(ExternalPlayer::vlc);
    launcher.open(video, "tier3", "cloud_folder", "slideshow_button");
    ASSERT_EQ(environment->started.size(), 1u);
    EXPECT_EQ(environment->started[0].first, "/usr/bin/vlc");
    EXPECT_EQ(environment->started[0].second, std::vector<std::string>{video.string()});

    launcher.setPreferredPlayer(ExternalPlayer::custom);
    launcher.open(video, "unknown", "photos_album", "slideshow_button");
    EXPECT_EQ(environment->openedWithDefault.size(), 2u) << "custom without a program uses the default application";

    // The preference is already custom, so supplying a program is enough for the next open to
    // start it.
    launcher.setCustomPlayerPath(std::filesystem::path("/opt/players/mpv"));
    launcher.open(video, "tier2", "local_folder", "slideshow_button");
    ASSERT_EQ(environment->started.size(), 2u);
    EXPECT_EQ(environment->started[1].first, "/opt/players/mpv");
    EXPECT_EQ(launcher.preferredPlayerName(), "mpv");

    // Four opens give four events, so changing the preference or the custom path in between
    // reports nothing.
    ASSERT_EQ(sink->events.size(), 4u);
    EXPECT_EQ(sink->events[0].name, "video_external_launch_clicked");
    EXPECT_EQ(sink->events[0].properties, (nlohmann::json{
                                          {"player", "system_default"}, {"tier", "tier1"}, {"source", "local_folder"}, {"surface", "keyboard_O"}}));
    // The event names the chosen player, not what ran: this third open went to the default
    // application.
    EXPECT_EQ(sink->events[2].properties["player"], "custom");
    EXPECT_EQ(sink->events[2].properties["source"], "photos_album");
}

TEST_F(ExternalPlayerLauncherTests, ACustomPlayerMustBeAnAbsoluteExecutableFile)
{
    // The relative path is listed as executable so that its refusal at the end can only come from
    // its not being absolute.
    environment->executables = {"/opt/players/mpv", "relative/player"};
    {
        // The scope ends this launcher before the next is built, so the restored values must come
        // from the store.
        ExternalPlayerLauncher launcher(store, sink, environment);
        launcher.setCustomPlayerPath(std::filesystem::path("/opt/players/mpv"));
        launcher.setPreferredPlayer(ExternalPlayer::custom);
        ASSERT_TRUE(defaults.dataValue(ExternalPlayerLauncher::customPlayerKey));
    }
    ExternalPlayerLauncher restored(store, sink, environment);
    EXPECT_EQ(restored.customPlayerPath(), std::filesystem::path("/opt/players/mpv"));
    EXPECT_EQ(restored.preferredPlayer(), ExternalPlayer::custom);

    // The program has since been replaced by something that is not executable.
    environment->executables.clear();
    // The path was usable when this launcher was built, so the fallback shows that it is checked
    // again on opening.
    restored.open("/media/clip.mov", "tier1", "local_folder", "keyboard_O");
    EXPECT_TRUE(environment->started.empty());
    EXPECT_EQ(environment->openedWithDefault.size(), 1u);

    ExternalPlayerLauncher unresolved(store, sink, environment);
    EXPECT_FALSE(unresolved.customPlayerPath());
    EXPECT_EQ(unresolved.preferredPlayerName(), "Other...");
    EXPECT_TRUE(defaults.dataValue(ExternalPlayerLauncher::customPlayerKey)) << "an unresolved bookmark stays stored";
    EXPECT_FALSE(unresolved.isUsableCustomPlayer("relative/player"));

    // Clearing the path explicitly removes the stored entry, unlike the failed resolve above,
    // which leaves it.
    unresolved.setCustomPlayerPath(std::nullopt);
    EXPECT_FALSE(defaults.value(ExternalPlayerLauncher::customPlayerKey));
}

TEST_F(ExternalPlayerLauncherTests, ReportsTheItemsTierAndSource)
{
    ExternalPlayerLauncher launcher(store, sink, environment);
    const std::filesystem::path video = "/media/clip.mov";
    ImageItem local = newItem(video);
    local.mediaType = MediaType::video;
    local.videoTier = VideoTier::tier2;
    // Both variants are copied from local, so photos keeps tier2 while drive loses its tier and
    // reports "unknown". The source follows cloudSource: none gives "local_folder", googleDrive
    // "cloud_folder" and icloud "photos_album".
    ImageItem drive = local;
    drive.videoTier.reset();
    drive.cloudSource = CloudSource{CloudProviderType::googleDrive, "account", "image"};
    ImageItem photos = local;
    photos.cloudSource = CloudSource{CloudProviderType::icloud, "account", "image"};
    for (const auto* item : {&local, &drive, &photos})
        launcher.open(video, "slideshow_button", *item);
    ASSERT_EQ(sink->events.size(), 3u);
    EXPECT_EQ(sink->events[0].properties["tier"], "tier2");
    EXPECT_EQ(sink->events[0].properties["source"], "local_folder");
    EXPECT_EQ(sink->events[1].properties["tier"], "unknown");
    EXPECT_EQ(sink->events[1].properties["source"], "cloud_folder");
    EXPECT_EQ(sink->events[2].properties["source"], "photos_album");
}

TEST(ExternalPlayerTests, EnumTextsAndNames)
{
    // Each enum value must survive the trip to text and back, since the stored preference is that
    // text.
    for (const auto player : allCases<ExternalPlayer>())
        EXPECT_EQ(fromEnumText<ExternalPlayer>(enumText(player)), player);
    EXPECT_FALSE(fromEnumText<ExternalPlayer>("System_Default"));
    EXPECT_EQ(displayName(ExternalPlayer::custom), "Other...");
    EXPECT_EQ(displayName(ExternalPlayer::quicktime), "QuickTime Player");
}

} // namespace
} // namespace engine
