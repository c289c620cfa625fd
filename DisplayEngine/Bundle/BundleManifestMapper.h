/*
 * Defines how enumerated values are spelled in the manifest and declares the conversions between
 * wire records and typed preferences. Each enum has a BundleWireSpellings specialization with a
 * constexpr table; wireSpelling and fromWireSpelling look values up in it, and the mapper
 * functions use those two for both directions. An enum without a specialization fails to compile
 * when either lookup is used with it.
 */
#pragma once

#include "DisplayEngine/Bundle/BundleBranding.h"
#include "DisplayEngine/Bundle/BundleError.h"
#include "DisplayEngine/Bundle/BundleManifest.h"
#include "DisplayEngine/Bundle/BundlePreferences.h"
#include "DisplayEngine/Core/MediaType.h"
#include "DisplayEngine/Core/EnumText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The manifest's spelling of each enumerated value, in both directions; the reader tries them
// in table order.
template <typename E>
struct BundleWireSpellings;

// Count is the number of value and text pairs that follow and must be updated when one is added.
// The pairs arrive through __VA_ARGS__ because the commas inside their braces would otherwise
// split them into separate macro arguments.
#define ORVELLA_WIRE_SPELLINGS(Type, Count, ...)                                                                   \
    template <>                                                                                                    \
    struct BundleWireSpellings<Type> {                                                                             \
        static constexpr EnumTextTable<Type, Count> table{{__VA_ARGS__}};                                           \
    };

// These texts are part of the file format: changing one makes manifests that use the old text fall
// back to a default. They need not match the enumerator, as ControlScope shows, where focusedOnly
// is "independent" and all is "linked".
ORVELLA_WIRE_SPELLINGS(SlideshowDisplayMode, 2, {SlideshowDisplayMode::standard, "standard"},
                       {SlideshowDisplayMode::collage, "collage"})
ORVELLA_WIRE_SPELLINGS(ImageScalingMode, 3, {ImageScalingMode::fitToScreen, "fit_to_screen"},
                       {ImageScalingMode::fillScreen, "fill_screen"}, {ImageScalingMode::actualSize, "actual_size"})
ORVELLA_WIRE_SPELLINGS(BundleBackground, 2, {BundleBackground::black, "black"},
                       {BundleBackground::darkGray, "dark_gray"})
ORVELLA_WIRE_SPELLINGS(ImageFilter, 4, {ImageFilter::none, "none"}, {ImageFilter::blackAndWhite, "black_and_white"},
                       {ImageFilter::sepia, "sepia"}, {ImageFilter::vintage, "vintage"})
ORVELLA_WIRE_SPELLINGS(BundleFileDisplayFormat, 4, {BundleFileDisplayFormat::filenameOnly, "filename_only"},
                       {BundleFileDisplayFormat::relativePath, "relative_path"},
                       {BundleFileDisplayFormat::absolutePath, "absolute_path"},
                       {BundleFileDisplayFormat::parentPlusFilename, "parent_plus_filename"})
ORVELLA_WIRE_SPELLINGS(FlowOrientation, 2, {FlowOrientation::vertical, "vertical"},
                       {FlowOrientation::horizontal, "horizontal"})
ORVELLA_WIRE_SPELLINGS(FlowWeightMode, 2, {FlowWeightMode::proportional, "proportional"},
                       {FlowWeightMode::weighted, "weighted"})
ORVELLA_WIRE_SPELLINGS(ControlScope, 3, {ControlScope::focusedOnly, "independent"}, {ControlScope::all, "linked"},
                       {ControlScope::mirrored, "mirrored"})
ORVELLA_WIRE_SPELLINGS(SyncMode, 2, {SyncMode::synchronized, "synchronized"}, {SyncMode::phased, "phased"})
ORVELLA_WIRE_SPELLINGS(OverlayCorner, 4, {OverlayCorner::topLeft, "top_left"}, {OverlayCorner::topRight, "top_right"},
                       {OverlayCorner::bottomLeft, "bottom_left"}, {OverlayCorner::bottomRight, "bottom_right"})
ORVELLA_WIRE_SPELLINGS(MediaType, 3, {MediaType::image, "image"}, {MediaType::video, "video"},
                       {MediaType::livePhoto, "live_photo"})
#undef ORVELLA_WIRE_SPELLINGS

// A wall layout's spelling is its row's.
template <>
struct BundleWireSpellings<CollageLayout> {
    // Taken from the wire column of the layout rows, so a layout's spelling is changed there and
    // not here.
    static constexpr auto table = collageLayoutTexts(&CollageLayoutRow::wire);
};

// The bundle's own order is spelled by its enum text.
template <>
struct BundleWireSpellings<BundleSort> : EnumTexts<BundleSort> {};

// Expects a value that has an entry in its table; an enumerator added to an enum needs its
// spelling added too.
template <typename E>
constexpr std::string_view wireSpelling(E value)
{
    return textIn(BundleWireSpellings<E>::table, value);
}

// Gives an empty result for text that is not in the table. Blank text gets no special treatment
// here; callers such as readEnum test for it first.
template <typename E>
constexpr std::optional<E> fromWireSpelling(std::string_view text)
{
    return valueIn<E>(BundleWireSpellings<E>::table, text);
}

// Between the manifest's wire records and the typed preferences. Reading never fails: an
// absent member takes its default, an unknown spelling takes it too and leaves a report.
namespace BundleManifestMapper {

// Branding as the manifest states it, with defaults filled in for holding and the overlay. The
// name and the logo path are copied over as read, so either may be absent or blank.
struct RawBranding {
    std::optional<std::string> displayName{};
    std::optional<std::string> logoAsset{};
    // The same default that branding() uses when the member is missing.
    bool holding = true;
    BrandOverlaySettings overlay{};
    // Memberwise, so two values are equal only if the name, logo path, holding flag and overlay
    // settings all match.
    bool operator==(const RawBranding&) const = default;
};

// Gives a complete set of preferences even for an absent record. New reports go after those
// already in the vector, so one vector can gather them from several calls.
BundlePlaybackPreferences playback(const std::optional<BundlePlaybackJSON>& record, std::vector<BundleReport>& reports);
// Leaves unstated preferences empty instead of choosing for the caller, apart from a per-screen
// ordinal, which becomes 0.
BundleDisplayPreferences display(const std::optional<BundleDisplayJSON>& record, std::vector<BundleReport>& reports);
// Absent or blank is an image; any spelling but the three known ones gives nothing.
std::optional<MediaType> mediaType(const std::optional<std::string>& text);
// Empty only when the manifest has no branding record.
std::optional<RawBranding> branding(const std::optional<BundleBrandingJson>& record,
                                    std::vector<BundleReport>& reports);

// The inverse of playback(), apart from the seed, which is kept for the random sort only.
BundlePlaybackJSON playbackJSON(const BundlePlaybackPreferences& preferences);
// The absence of preferences is passed on, so the manifest can then go without a display object.
std::optional<BundleDisplayJSON> displayJSON(const std::optional<BundleDisplayPreferences>& preferences);
// The logo path comes separately from the rest of the input and is stored as given.
BundleBrandingJson brandingJSON(const BundleBrandingWriteInput& input, const std::optional<std::string>& logoAssetPath);

} // namespace BundleManifestMapper

} // namespace engine
