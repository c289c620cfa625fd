/*
 * Makes a player's stick in a given home by running BundleWriter over three freshly made photos,
 * and counts the run folders a player has in its runtime folder.
 */
#include "DesktopJourney/PlayerStick.h"

#include "DisplayEngine/Bundle/BundleWriter.h"
#include "support/MediaFixtures.h"

#include <QColor>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace desktop_testing {

namespace fs = std::filesystem;

fs::path writeAStickWithAShow(const fs::path& home)
{
    const fs::path photos = home / "Photos";
    fs::create_directories(photos);
    // The colours differ by index: (40, 200, 20), (130, 140, 20), (220, 80, 20). A fourth photo
    // would ask for a red of 310, past QColor's 255.
    for (int index = 0; index < 3; ++index)
        media_fixtures::makeSolidPhoto(photos / ("photo-" + std::to_string(index) + ".jpg"), {800, 600},
                                       QColor(40 + 90 * index, 200 - 60 * index, 20), "JPEG", 90);
    engine::BundleWriteRequest request(home / "Stick", "Service");
    fs::create_directories(request.destinationDirectory);
    request.sourceFolders = {photos};
    request.flavor = engine::BundleFlavor::withPlayer;
    request.playerPayloadDirectory = TAVREL_PAYLOAD_PARENT;
    const auto written = engine::BundleWriter::write(request, platform::Clock::current().now(), {}, {});
    // A failed export is recorded but does not stop the journey, and a path is still returned, so
    // callers check HasFailure() before they use the stick.
    EXPECT_TRUE(written.succeeded()) << written.errorMessage().value_or("");
    return written.bundleURL().value_or(home / "Stick");
}

long playerRunFoldersIn(const fs::path& runtime)
{
    return std::count_if(fs::directory_iterator(runtime), fs::directory_iterator(), [](const fs::directory_entry& entry) {
        return entry.path().filename().string().rfind("tavrel-", 0) == 0;
    });
}

} // namespace desktop_testing
