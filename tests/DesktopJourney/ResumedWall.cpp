/*
 * Writes and reads the main program's settings in a journey's home through JsonConfigStore, so
 * that a journey can start from a wall left open and later check what became of its session.
 */
#include "DesktopJourney/ResumedWall.h"

#include "Orvella/Model/ConfigStore.h"
#include "support/MediaFixtures.h"

#include <QColor>

#include <chrono>
#include <string>

namespace desktop_testing {

namespace fs = std::filesystem;

fs::path configFileOf(const fs::path& home) { return home / ".local/share/Orvella/config.json"; }

std::optional<orvella::PlaybackSession> sessionOf(const fs::path& home)
{
    return orvella::JsonConfigStore(configFileOf(home)).load().session;
}

void prepareAWallThatWasUp(const fs::path& home)
{
    const fs::path photos = home / "Photos";
    fs::create_directories(photos);
    const QColor colours[] = {QColor(230, 20, 20), QColor(20, 200, 20), QColor(20, 20, 230)};
    for (int index = 0; index < 3; ++index)
        media_fixtures::makeSolidPhoto(photos / ("photo-" + std::to_string(index) + ".jpg"), {800, 600}, colours[index],
                                       "JPEG", 90);
    orvella::ShellConfig config = orvella::ShellConfig::defaults(orvella::BrandProfile{});
    config.presetId = "classic";
    config.folders = {orvella::FolderReference::forFolder(photos)};
    // stoppedUtc is not set here: the journeys take a session with that stamp as stopped by the
    // user, and one without it as still to be resumed.
    orvella::PlaybackSession wall;
    wall.startedUtc = std::chrono::system_clock::now();
    wall.heartbeatUtc = wall.startedUtc;
    wall.presetId = config.presetId;
    wall.folders = config.folders;
    config.session = wall;
    // In a fresh home this folder does not exist yet, so it is made before the save.
    fs::create_directories(configFileOf(home).parent_path());
    orvella::JsonConfigStore(configFileOf(home)).save(config);
}

} // namespace desktop_testing
