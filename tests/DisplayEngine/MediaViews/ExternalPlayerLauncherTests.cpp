/*
 * Checks how a launcher opens a video in an outside program, with a fake environment standing in
 * for program lookup and process starts. A launcher reads the stored preference and looks for
 * players when it is made, so tests fill the key-value store and the fake before constructing one.
 * Opening then goes to the default application or to a started program, and the fake's two
 * recording lists show which. The store outlives a launcher, which lets a second one in the same
 * test pick up what the first one saved.
 */
#include "DisplayEngine/MediaViews/ExternalPlayerLauncher.h"

#include "Platform/KeyValueStore.h"

#include <gtest/gtest.h>

#include <set>

namespace engine {
namespace {

// Lookups are answered from containers that a test may change between calls, and launches are only
// recorded, in call order, so no real program runs.
class FakePlayerEnvironment final : public ExternalPlayerEnvironment {
public:
    std::map<std::string, std::filesystem::path> onPath;
    // Matched by exact path with no look at the disk, so even a relative path can be listed as
    // executable.
    std::set<std::filesystem::path> executables;
    std::vector<std::filesystem::path> openedWithDefault;
    std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> started;

    std::optional<std::filesystem::path> findExecutable(const std::string& name) const override
    {
        const auto found = onPath.find(name);
        if (found == onPath.end())
            return std::nullopt;
        return found->second;
    }
    bool isExecutableRegularFile(const std::filesystem::path& path) const override { return executables.count(path) != 0; }
    void openWithDefaultApplication(const std::filesystem::path& file) override { openedWithDefault.push_back(file); }
    void startProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) override
    {
        started.emplace_back(program, arguments);
    }
};

class ExternalPlayerLauncherTests : public ::testing::Test {
protected:
    // Shared with the launcher, so changes made here after construction reach it and its launches
    // can be read back.
    std::shared_ptr<FakePlayerEnvironment> environment = std::make_shared<FakePlayerEnvironment>();
    platform::KeyValueStore& defaults = platform::KeyValueStore::standard();
};

TEST_F(ExternalPlayerLauncherTests, FirstUseStoresTheDefaultAndOffersOnlyPlayersThatExistHere)
{
    ExternalPlayerLauncher launcher(environment);
    EXPECT_EQ(defaults.stringValue(ExternalPlayerLauncher::preferredPlayerKey), "system_default");
    EXPECT_EQ(launcher.detectedPlayers(), (std::vector<ExternalPlayer>{ExternalPlayer::systemDefault, ExternalPlayer::custom}));

    // All three programs can be found by name, yet the list expected below gains only vlc: being
    // on the path is not enough for the other two to be offered here. The additions come after
    // construction, hence the explicit detectPlayers().
    environment->onPath["vlc"] = "/usr/bin/vlc";
    environment->onPath["iina"] = "/usr/bin/iina";
    environment->onPath["quicktime"] = "/usr/bin/quicktime";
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
    // Matching is case-sensitive, so "VLC" falls back even with vlc installed. "custom" is kept
    // although no program has been chosen for it.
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
        // The environment is shared by the cases; without this, vlc from an earlier row would
        // still be found in the row that says it is not installed.
        environment->onPath.clear();
        if (testCase.vlcInstalled)
            environment->onPath["vlc"] = "/usr/bin/vlc";
        ExternalPlayerLauncher launcher(environment);
        EXPECT_EQ(launcher.preferredPlayer(), testCase.expected) << testCase.stored;
        // The fallback is written back to the store: after "nonsense" the stored value reads
        // "system_default".
        EXPECT_EQ(defaults.stringValue(ExternalPlayerLauncher::preferredPlayerKey), std::string(rawValue(testCase.expected)))
            << testCase.stored;
    }
}

TEST_F(ExternalPlayerLauncherTests, OpensWithTheChosenPlayerThroughAnArgumentList)
{
    environment->onPath["vlc"] = "/usr/bin/vlc";
    // Executable but not on the path, so it comes into use only once it is set as the custom
    // player.
    environment->executables = {"/opt/players/mpv"};
    ExternalPlayerLauncher launcher(environment);
    std::vector<std::map<std::string, std::string>> reports;
    launcher.setEventReporter([&](const std::string& name, const std::map<std::string, std::string>& properties) {
        EXPECT_EQ(name, "video_external_launch_clicked");
        reports.push_back(properties);
    });

    // A shell command line would split this name at its spaces and semicolon. It has to reach the
    // player as one whole argument, which the comparison with a one-element list checks.
    const std::filesystem::path video = "/media/clips/a b; rm -rf ~.mov";
    launcher.open(video, "tier1", "local_folder", "keyboard_O");
    ASSERT_EQ(environment->openedWithDefault, std::vector<std::filesystem::path>{video});

    launcher.setPreferredPlayer(ExternalPlayer::vlc);
    launcher.open(video, "tier3", "cloud_folder", "slideshow_button");
    ASSERT_EQ(environment->started.size(), 1u);
    EXPECT_EQ(environment->started[0].first, "/usr/bin/vlc");
    EXPECT_EQ(environment->started[0].second, std::vector<std::string>{video.string()});

    // The choice is made before any program is set, so this open adds to the default list (1 to 2)
    // while the started list stays at one entry.
    launcher.setPreferredPlayer(ExternalPlayer::custom);
    launcher.open(video, "unknown", "photos_album", "slideshow_button");
    EXPECT_EQ(environment->openedWithDefault.size(), 2u) << "custom without a program uses the default application";

    launcher.setCustomPlayerPath(std::filesystem::path("/opt/players/mpv"));
    launcher.open(video, "tier2", "local_folder", "slideshow_button");
    ASSERT_EQ(environment->started.size(), 2u);
    EXPECT_EQ(environment->started[1].first, "/opt/players/mpv");
    // The name shown for a chosen program is the last part of its path, not the "Other..." label.
    EXPECT_EQ(launcher.preferredPlayerName(), "mpv");

    // Four opens give four reports, the fallback included. The third names "custom", the player
    // chosen, although the default application opened the file.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::map<std::string, std::string>{
                              {"player", "system_default"}, {"tier", "tier1"}, {"source", "local_folder"}, {"surface", "keyboard_O"}}));
    EXPECT_EQ(reports[2].at("player"), "custom");
    EXPECT_EQ(reports[2].at("source"), "photos_album");
}

TEST_F(ExternalPlayerLauncherTests, ACustomPlayerMustBeAnAbsoluteExecutableFile)
{
    // The relative path is listed as executable on purpose: when it is refused at the end, the
    // reason can only be that it is not absolute.
    environment->executables = {"/opt/players/mpv", "relative/player"};
    {
        // Lives in its own block, so the next launcher has only the store to learn the path and
        // preference from.
        ExternalPlayerLauncher launcher(environment);
        launcher.setCustomPlayerPath(std::filesystem::path("/opt/players/mpv"));
        launcher.setPreferredPlayer(ExternalPlayer::custom);
        ASSERT_TRUE(defaults.dataValue(ExternalPlayerLauncher::customPlayerKey));
    }
    ExternalPlayerLauncher restored(environment);
    EXPECT_EQ(restored.customPlayerPath(), std::filesystem::path("/opt/players/mpv"));
    EXPECT_EQ(restored.preferredPlayer(), ExternalPlayer::custom);

    // The program has since been replaced by something that is not executable.
    environment->executables.clear();
    // This launcher resolved its path while the program was still executable, so falling back here
    // shows that the check is made again at opening time.
    restored.open("/media/clip.mov", "tier1", "local_folder", "keyboard_O");
    EXPECT_TRUE(environment->started.empty());
    EXPECT_EQ(environment->openedWithDefault.size(), 1u);

    // Made while nothing is executable: the path comes back empty and the name returns to the
    // generic label, but the stored entry is left in place.
    ExternalPlayerLauncher unresolved(environment);
    EXPECT_FALSE(unresolved.customPlayerPath());
    EXPECT_EQ(unresolved.preferredPlayerName(), "Other...");
    EXPECT_TRUE(defaults.dataValue(ExternalPlayerLauncher::customPlayerKey)) << "an unresolved bookmark stays stored";
    EXPECT_FALSE(unresolved.isUsableCustomPlayer("relative/player"));

    // Clearing the path explicitly does remove the stored entry, unlike the failed lookup above.
    unresolved.setCustomPlayerPath(std::nullopt);
    EXPECT_FALSE(defaults.value(ExternalPlayerLauncher::customPlayerKey));
}

TEST(ExternalPlayerTests, RawValuesAndNames)
{
    // Each player must survive the trip to its raw value and back, since the raw value is what the
    // store holds.
    for (const auto player : allExternalPlayers)
        EXPECT_EQ(externalPlayerFromRawValue(rawValue(player)), player);
    EXPECT_FALSE(externalPlayerFromRawValue("System_Default"));
    EXPECT_EQ(displayName(ExternalPlayer::custom), "Other...");
    EXPECT_EQ(displayName(ExternalPlayer::quicktime), "QuickTime Player");
}

} // namespace
} // namespace engine
