/*
 * Carries a bundle's playback wishes over into the engine's slideshow and collage settings, and
 * translates file label formats and background colours in both directions. The apply methods
 * overwrite the fields they name and leave the others alone, so they can be laid over settings
 * that already hold values. The translations lose detail in places, so a value may come back
 * changed after a round trip.
 */
#include "DisplayEngine/Bundle/BundlePreferences.h"

#include "Platform/Text.h"
#include "DisplayEngine/Core/CollageSlideshowSettings.h"
#include "DisplayEngine/Core/SlideshowSettings.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {
// The collage settings hold plain ints; a wild value from a manifest stays at the int's ends.
int toInt(std::int64_t value)
{
    // Clamped while still 64 bits wide, so 3000000000 becomes 2147483647 instead of wrapping to a
    // negative number in the cast.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}
} // namespace

void BundlePlaybackPreferences::apply(SlideshowSettings& settings) const
{
    settings.defaultDuration = intervalSeconds;
    settings.transitionDuration = transitionSeconds;
    settings.autoAdvance = autoAdvance;
    settings.loopSlideshow = loop;
    settings.reshuffleOnLoop = reshuffleOnLoop;
    // Crossfade replaces only the `none` style; another style already in the settings counts as a
    // transition and stays. Without crossfade, whatever style was set is switched off.
    if (!crossfade)
        settings.transitionStyle = TransitionStyle::none;
    else if (settings.transitionStyle == TransitionStyle::none)
        settings.transitionStyle = TransitionStyle::crossFade;
    settings.backgroundColor = std::string(BundleBackgrounds::settingsColor(background));
    settings.imageScaling = imageScaling;
    settings.showImageInfo = showImageInfo;
    settings.fileDisplayFormat = engineFormat(fileDisplayFormat);
    settings.showProgress = showProgress;
}

void BundlePlaybackPreferences::apply(CollageSlideshowSettings& settings) const
{
    settings.defaultLayout = collageLayout;
    settings.imageChangeInterval = intervalSeconds;
    settings.flowOrientation = flow.orientation;
    settings.flowColumnAdjustment = toInt(flow.columnAdjustment);
    settings.flowInfiniteScroll = flow.infiniteScroll;
    settings.flowScrollBidirectional = flow.bidirectionalScroll;
    settings.flowScrollSpeed = flow.scrollSpeed;
    settings.flowAutoCycleTiles = flow.autoCycleTiles;
    settings.flowTilesPerChange = toInt(flow.tilesPerChange);
    settings.flowStaggerSwaps = flow.staggerSwaps;
    settings.flowWeightMode = flow.weightMode;
}

std::optional<BundlePerScreenPreference> BundleDisplayPreferences::preference(std::int64_t screenOrdinal) const
{
    // The first match wins when an ordinal occurs twice. With elements for ordinals 1 and 2,
    // asking for 3 gives the one for 1.
    for (const auto& element : preferredPerScreen)
        if (element.screenOrdinal == screenOrdinal)
            return element;
    if (preferredPerScreen.empty())
        return std::nullopt;
    return preferredPerScreen.front();
}

FileDisplayFormat engineFormat(BundleFileDisplayFormat format)
{
    switch (format) {
    case BundleFileDisplayFormat::filenameOnly: return FileDisplayFormat::filenameOnly;
    // Both path formats become fullPath, so relativePath comes back from bundleFileDisplayFormat
    // as absolutePath.
    case BundleFileDisplayFormat::relativePath:
    case BundleFileDisplayFormat::absolutePath: return FileDisplayFormat::fullPath;
    case BundleFileDisplayFormat::parentPlusFilename: return FileDisplayFormat::folderAndFilename;
    }
    return FileDisplayFormat::filenameOnly;
}

BundleFileDisplayFormat bundleFileDisplayFormat(FileDisplayFormat format)
{
    switch (format) {
    case FileDisplayFormat::filenameOnly: return BundleFileDisplayFormat::filenameOnly;
    case FileDisplayFormat::fullPath: return BundleFileDisplayFormat::absolutePath;
    case FileDisplayFormat::folderAndFilename: return BundleFileDisplayFormat::parentPlusFilename;
    }
    return BundleFileDisplayFormat::filenameOnly;
}

namespace BundleBackgrounds {

BundleBackground background(std::optional<std::string_view> settingsColor)
{
    if (!settingsColor)
        return BundleBackground::black;
    const auto color = platform::Text::trimSpacesAndTabs(*settingsColor);
    // An unrecognised colour is black. The name written by settingsColor is among those read here,
    // so both backgrounds survive a round trip, though "#333333" returns as "darkGray".
    return platform::Text::equalsIgnoringASCIICase(color, "#333333") ||
            platform::Text::equalsIgnoringASCIICase(color, "darkGray") ? BundleBackground::darkGray
                                                                                         : BundleBackground::black;
}

std::string_view settingsColor(BundleBackground background)
{
    return background == BundleBackground::darkGray ? "darkGray" : "black";
}

} // namespace BundleBackgrounds

} // namespace engine
