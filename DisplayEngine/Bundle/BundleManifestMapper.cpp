/*
 * Converts decoded manifest records into typed preferences and typed preferences back into
 * records. On the way in, missing values fall back to defaults and unrecognized spellings are
 * noted in the caller's reports vector, which is only appended to. On the way out, enumerated
 * values become their wire spellings, and optional parts with nothing to say are left empty so
 * that the encoder omits them. The functions keep no state between calls.
 */
#include "DisplayEngine/Bundle/BundleManifestMapper.h"

#include "Platform/Text.h"

namespace engine::BundleManifestMapper {

namespace {

// The one rule for an enumerated member: absent gives nothing (the caller decides), blank
// gives the default, an exact spelling gives its case, anything else the default and a report.
template <typename E>
std::optional<E> readEnum(const std::optional<std::string>& text, std::string_view path, E fallback,
                          std::vector<BundleReport>& reports)
{
    // Kept apart from the blank case so that display() can preserve "not stated", while
    // readEnumOrDefault folds both into the default.
    if (!text)
        return std::nullopt;
    // Trimming serves only this blank test. The lookup below uses the text as it stands, so
    // surrounding spaces are not forgiven.
    if (platform::Text::trimSpacesAndTabs(*text).empty())
        return fallback;
    if (const auto value = fromWireSpelling<E>(*text))
        return value;
    // The fallback is reported by its wire spelling, not its enumerator name. A corner of
    // 'center', for example, gives "branding.overlay.corner held unrecognized value 'center'; used
    // 'bottom_right'."
    const std::string spelling(wireSpelling(fallback));
    reports.push_back(BundleReport{
        .code = BundleReportCode::unknownEnumValueDefaulted,
        .message = std::string(path) + " held unrecognized value '" + *text + "'; used '" + spelling + "'.",
        .fieldPath = std::string(path),
        .unrecognizedValue = *text,
        .defaultUsed = spelling,
    });
    return fallback;
}

// For members that must end up with a value: absent text also gives the fallback, and without a
// report.
template <typename E>
E readEnumOrDefault(const std::optional<std::string>& text, std::string_view path, E fallback,
                    std::vector<BundleReport>& reports)
{
    return readEnum(text, path, fallback, reports).value_or(fallback);
}

// Carries absence through to the record, so an unset preference is not written as if it had been
// chosen.
template <typename E>
std::optional<std::string> spelled(const std::optional<E>& value)
{
    if (!value)
        return std::nullopt;
    return std::string(wireSpelling(*value));
}

} // namespace

// Starts from a default-constructed result and overwrites what the record states. Each default is
// read from the result just before it is replaced, so the defaults live in
// BundlePlaybackPreferences and are not repeated here.
BundlePlaybackPreferences playback(const std::optional<BundlePlaybackJSON>& record, std::vector<BundleReport>& reports)
{
    BundlePlaybackPreferences result;
    if (!record)
        return result;
    const auto& wire = *record;
    result.mode = readEnumOrDefault(wire.mode, "playback.mode", result.mode, reports);
    result.collageLayout = readEnumOrDefault(wire.collageLayout, "playback.collage_layout", result.collageLayout, reports);
    // Numbers and flags are taken as decoded; only absence brings in the default. A mistyped value
    // counts as absent too, since decoding already left it empty.
    result.intervalSeconds = wire.intervalSeconds.value_or(result.intervalSeconds);
    result.autoAdvance = wire.autoAdvance.value_or(result.autoAdvance);
    result.loop = wire.loop.value_or(result.loop);
    result.reshuffleOnLoop = wire.reshuffleOnLoop.value_or(result.reshuffleOnLoop);
    result.sort = readEnumOrDefault(wire.sort, "playback.sort", result.sort, reports);
    // Copied without value_or, so a missing seed stays missing rather than becoming some fixed
    // number.
    result.shuffleSeed = wire.shuffleSeed;
    result.crossfade = wire.crossfade.value_or(result.crossfade);
    result.transitionSeconds = wire.transitionSeconds.value_or(result.transitionSeconds);
    result.imageScaling = readEnumOrDefault(wire.imageScaling, "playback.image_scaling", result.imageScaling, reports);
    result.background = readEnumOrDefault(wire.background, "playback.background", result.background, reports);
    result.imageFilter = readEnumOrDefault(wire.imageFilter, "playback.image_filter", result.imageFilter, reports);
    result.showImageInfo = wire.showImageInfo.value_or(result.showImageInfo);
    result.fileDisplayFormat =
        readEnumOrDefault(wire.fileDisplayFormat, "playback.file_display_format", result.fileDisplayFormat, reports);
    result.showProgress = wire.showProgress.value_or(result.showProgress);
    // Without a flow object the defaults already in result.flow stand. With one, each missing
    // member falls back on its own.
    if (wire.flow) {
        const auto& flow = *wire.flow;
        auto& out = result.flow;
        out.orientation = readEnumOrDefault(flow.orientation, "playback.flow.orientation", out.orientation, reports);
        out.columnAdjustment = flow.columnAdjustment.value_or(out.columnAdjustment);
        out.infiniteScroll = flow.infiniteScroll.value_or(out.infiniteScroll);
        out.bidirectionalScroll = flow.bidirectionalScroll.value_or(out.bidirectionalScroll);
        out.scrollSpeed = flow.scrollSpeed.value_or(out.scrollSpeed);
        out.autoCycleTiles = flow.autoCycleTiles.value_or(out.autoCycleTiles);
        out.tilesPerChange = flow.tilesPerChange.value_or(out.tilesPerChange);
        out.staggerSwaps = flow.staggerSwaps.value_or(out.staggerSwaps);
        out.weightMode = readEnumOrDefault(flow.weightMode, "playback.flow.weight_mode", out.weightMode, reports);
    }
    return result;
}

// Unlike playback(), most members here keep the difference between absent and stated. The
// fallbacks apply to blank or unrecognized text only.
BundleDisplayPreferences display(const std::optional<BundleDisplayJSON>& record, std::vector<BundleReport>& reports)
{
    BundleDisplayPreferences result;
    if (!record)
        return result;
    const auto& wire = *record;
    result.preferredScreenCount = wire.preferredScreenCount;
    // With the member missing the preference stays empty; with "" it becomes focusedOnly without a
    // report; with an unknown word it becomes focusedOnly and is reported.
    result.preferredControlScope =
        readEnum(wire.preferredControlScope, "display.preferred_control_scope", ControlScope::focusedOnly, reports);
    result.preferredSyncMode =
        readEnum(wire.preferredSyncMode, "display.preferred_sync_mode", SyncMode::synchronized, reports);
    result.preferredPhaseDelaySeconds = wire.preferredPhaseDelaySeconds;
    result.preferDuplicateAvoidance = wire.preferDuplicateAvoidance;
    if (wire.preferredPerScreen) {
        // Entries keep their order, and repeated ordinals are not merged. A missing list and an
        // empty one both leave the vector empty.
        for (const auto& element : *wire.preferredPerScreen) {
            BundlePerScreenPreference preference;
            // An entry without an ordinal is taken as ordinal 0 rather than dropped.
            preference.screenOrdinal = element.screenOrdinal.value_or(0);
            // The path has "[]" in place of an index, so reports from different entries carry the
            // same fieldPath.
            preference.preferredMode = readEnum(element.preferredMode, "display.preferred_per_screen[].preferred_mode",
                                                SlideshowDisplayMode::standard, reports);
            preference.preferredCollageLayout =
                readEnum(element.preferredCollageLayout, "display.preferred_per_screen[].preferred_collage_layout",
                         CollageLayout::flow, reports);
            result.preferredPerScreen.push_back(preference);
        }
    }
    return result;
}

// Takes no reports vector: an unrecognized spelling comes back as an empty result, and the caller
// decides what to do with the item.
std::optional<MediaType> mediaType(const std::optional<std::string>& text)
{
    if (!text || platform::Text::trimSpacesAndTabs(*text).empty())
        return MediaType::image;
    return fromWireSpelling<MediaType>(*text);
}

std::optional<RawBranding> branding(const std::optional<BundleBrandingJson>& record, std::vector<BundleReport>& reports)
{
    // No branding object gives no branding at all, which differs from an empty object: that one
    // gives a RawBranding with defaults.
    if (!record)
        return std::nullopt;
    RawBranding result;
    result.displayName = record->displayName;
    result.logoAsset = record->logoAsset;
    // Matches the initializer of RawBranding::holding; change the two together.
    result.holding = record->holding.value_or(true);
    // Without an overlay object the overlay keeps its default-constructed settings, and
    // normalized() is not applied.
    if (record->overlay) {
        const auto& wire = *record->overlay;
        auto& overlay = result.overlay;
        overlay.enabled = wire.enabled.value_or(false);
        overlay.corner = readEnumOrDefault(wire.corner, "branding.overlay.corner", OverlayCorner::bottomRight, reports);
        overlay.sizePercent = wire.sizePercent.value_or(BrandOverlaySettings::defaultSizePercent);
        overlay.opacity = wire.opacity.value_or(BrandOverlaySettings::defaultOpacity);
        overlay.marginPercent = wire.marginPercent.value_or(BrandOverlaySettings::defaultMarginPercent);
        // Must come after all the fields are set, as it works on the whole overlay. It returns the
        // adjusted settings, so the result has to be assigned back.
        overlay = overlay.normalized();
    }
    return result;
}

// States every playback member explicitly, defaults included, except the seed. A reader with
// different defaults thus still gets the same values.
BundlePlaybackJSON playbackJSON(const BundlePlaybackPreferences& preferences)
{
    BundlePlaybackJSON wire;
    wire.mode = std::string(wireSpelling(preferences.mode));
    wire.collageLayout = std::string(wireSpelling(preferences.collageLayout));
    wire.intervalSeconds = preferences.intervalSeconds;
    wire.autoAdvance = preferences.autoAdvance;
    wire.loop = preferences.loop;
    wire.reshuffleOnLoop = preferences.reshuffleOnLoop;
    wire.sort = std::string(wireSpelling(preferences.sort));
    // The seed is written for the random sort only. With any other sort, a seed held in the
    // preferences does not survive writing and reading back.
    if (preferences.sort == BundleSort::random)
        wire.shuffleSeed = preferences.shuffleSeed;
    wire.crossfade = preferences.crossfade;
    wire.transitionSeconds = preferences.transitionSeconds;
    wire.imageScaling = std::string(wireSpelling(preferences.imageScaling));
    wire.background = std::string(wireSpelling(preferences.background));
    wire.imageFilter = std::string(wireSpelling(preferences.imageFilter));
    wire.showImageInfo = preferences.showImageInfo;
    wire.fileDisplayFormat = std::string(wireSpelling(preferences.fileDisplayFormat));
    wire.showProgress = preferences.showProgress;
    const auto& flow = preferences.flow;
    // Filled by position, so the order must follow the declaration of BundleFlowJSON. Two
    // neighbouring members of the same type could be swapped without an error from the compiler.
    wire.flow = BundleFlowJSON{std::string(wireSpelling(flow.orientation)), flow.columnAdjustment, flow.infiniteScroll,
                               flow.bidirectionalScroll, flow.scrollSpeed, flow.autoCycleTiles, flow.tilesPerChange,
                               flow.staggerSwaps, std::string(wireSpelling(flow.weightMode))};
    return wire;
}

// No preferences give no record, while preferences with nothing set give a record whose fields are
// all empty, which encodes as an empty object.
std::optional<BundleDisplayJSON> displayJSON(const std::optional<BundleDisplayPreferences>& preferences)
{
    if (!preferences)
        return std::nullopt;
    BundleDisplayJSON wire;
    wire.preferredScreenCount = preferences->preferredScreenCount;
    wire.preferredControlScope = spelled(preferences->preferredControlScope);
    wire.preferredSyncMode = spelled(preferences->preferredSyncMode);
    wire.preferredPhaseDelaySeconds = preferences->preferredPhaseDelaySeconds;
    wire.preferDuplicateAvoidance = preferences->preferDuplicateAvoidance;
    // An empty list is left out instead of written as []. Reading gives an empty vector in both
    // cases, so nothing is lost.
    if (!preferences->preferredPerScreen.empty()) {
        std::vector<BundlePerScreenJSON> elements;
        // Positional again: ordinal, mode, collage layout, as BundlePerScreenJSON declares them.
        for (const auto& preference : preferences->preferredPerScreen)
            elements.push_back(BundlePerScreenJSON{preference.screenOrdinal, spelled(preference.preferredMode),
                                                   spelled(preference.preferredCollageLayout)});
        wire.preferredPerScreen = std::move(elements);
    }
    return wire;
}

BundleBrandingJson brandingJSON(const BundleBrandingWriteInput& input, const std::optional<std::string>& logoAssetPath)
{
    BundleBrandingJson wire;
    // A name made up of whitespace is omitted. Any other name is stored as given, with its
    // surrounding whitespace, because the trimmed text is used just for the test.
    if (input.displayName() && !platform::Text::trimWhitespaceAndNewlines(*input.displayName()).empty())
        wire.displayName = input.displayName();
    // An empty optional here leaves "logo_asset" out of the manifest.
    wire.logoAsset = logoAssetPath;
    wire.holding = input.holding();
    const auto& overlay = input.overlay();
    // The overlay is written even when it is disabled, so its corner, size, opacity and margin are
    // kept for a later read. The values go in by position and must follow the struct's
    // declaration.
    wire.overlay = BundleBrandingOverlayJson{overlay.enabled, std::string(wireSpelling(overlay.corner)),
                                             overlay.sizePercent, overlay.opacity, overlay.marginPercent, 0};
    return wire;
}

} // namespace engine::BundleManifestMapper
