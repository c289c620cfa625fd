/*
 * Describes each manifest record as a compile-time tuple that pairs JSON names with pointers to
 * the record's optional members. Code that reads or writes a record walks Fields<Record>::list
 * with std::apply, so it needs no per-record code of its own. The position in a list decides the
 * order of the written members, while lookup goes by name. visitField serves callers that meet one
 * name at a time and need the matching field.
 */
#pragma once

// The wire name of every manifest member and the field that holds it, shared by the
// manifest's tree decoder and writer and the streaming item decoder.

#include "DisplayEngine/Bundle/BundleManifest.h"

#include <optional>
#include <string_view>
#include <tuple>

namespace engine::bundle_fields {

// One JSON member of a record: its wire name and the field that holds it.
template <typename Record, typename T>
struct Field {
    // A view, not a copy: the text must outlive the table, which the string literals used below
    // do.
    std::string_view name;
    // Only std::optional members fit here, because an empty optional is how a missing member is
    // represented. Plain members such as unknownMemberCount stay out of the lists and so out of
    // the JSON.
    std::optional<T> Record::*member;
};

// Deduces both template arguments from the member pointer, so a table entry names just the JSON
// member and the field. The field's type in turn selects the reader and writer branch.
template <typename Record, typename T>
constexpr Field<Record, T> field(std::string_view name, std::optional<T> Record::*member)
{
    return {name, member};
}

// The members of each record in the order the manifest writer lists them.
template <typename Record>
struct Fields;

// Reordering entries here changes the written text but not what is read. Renaming one makes the
// old name count as unknown when an existing manifest is decoded.
template <>
struct Fields<BundleCreatedBy> {
    using R = BundleCreatedBy;
    static constexpr auto list = std::tuple{field("app", &R::app), field("app_version", &R::appVersion),
                                            field("platform", &R::platform),
                                            field("writer_version", &R::writerVersion)};
};

// The names on the left are the file format and the fields on the right are internal, so a field
// can be renamed without touching existing manifests.
template <>
struct Fields<BundleCounts> {
    using R = BundleCounts;
    static constexpr auto list =
        std::tuple{field("items", &R::items), field("asset_files", &R::assetFiles),
                   field("asset_bytes", &R::assetBytes), field("original_files", &R::originalFiles),
                   field("original_bytes", &R::originalBytes)};
};

// Used for the elements of the "tiers" array, each of which must be a JSON object to be kept.
template <>
struct Fields<BundleTier> {
    using R = BundleTier;
    static constexpr auto list = std::tuple{field("name", &R::name), field("target_long_edge", &R::targetLongEdge),
                                            field("dir", &R::dir)};
};

// "tiers" holds nested records, so decoding it leads through Fields<BundleTier>.
template <>
struct Fields<BundleDerivatives> {
    using R = BundleDerivatives;
    static constexpr auto list =
        std::tuple{field("tiers", &R::tiers), field("filters_baked_in", &R::filtersBakedIn),
                   field("orientation_baked_in", &R::orientationBakedIn),
                   field("metadata_stripped", &R::metadataStripped)};
};

// Nested under "flow" in the playback record. The mapper builds BundleFlowJSON by position,
// following the struct's declaration and not this list, so the two orders are separate concerns.
template <>
struct Fields<BundleFlowJSON> {
    using R = BundleFlowJSON;
    static constexpr auto list =
        std::tuple{field("orientation", &R::orientation), field("column_adjustment", &R::columnAdjustment),
                   field("infinite_scroll", &R::infiniteScroll),
                   field("bidirectional_scroll", &R::bidirectionalScroll), field("scroll_speed", &R::scrollSpeed),
                   field("auto_cycle_tiles", &R::autoCycleTiles), field("tiles_per_change", &R::tilesPerChange),
                   field("stagger_swaps", &R::staggerSwaps), field("weight_mode", &R::weightMode)};
};

// "flow" is itself a record and is written last, after the plain playback members. "shuffle_seed"
// may be missing from written manifests, because the mapper fills it only for the random sort.
template <>
struct Fields<BundlePlaybackJSON> {
    using R = BundlePlaybackJSON;
    static constexpr auto list = std::tuple{
        field("mode", &R::mode), field("collage_layout", &R::collageLayout),
        field("interval_seconds", &R::intervalSeconds), field("auto_advance", &R::autoAdvance),
        field("loop", &R::loop), field("reshuffle_on_loop", &R::reshuffleOnLoop), field("sort", &R::sort),
        field("shuffle_seed", &R::shuffleSeed), field("crossfade", &R::crossfade),
        field("transition_seconds", &R::transitionSeconds), field("image_scaling", &R::imageScaling),
        field("background", &R::background), field("image_filter", &R::imageFilter),
        field("show_image_info", &R::showImageInfo), field("file_display_format", &R::fileDisplayFormat),
        field("show_progress", &R::showProgress), field("flow", &R::flow)};
};

// Elements of "preferred_per_screen". An entry without "screen_ordinal" is still kept when
// decoded; the mapper then reads its ordinal as 0.
template <>
struct Fields<BundlePerScreenJSON> {
    using R = BundlePerScreenJSON;
    static constexpr auto list =
        std::tuple{field("screen_ordinal", &R::screenOrdinal), field("preferred_mode", &R::preferredMode),
                   field("preferred_collage_layout", &R::preferredCollageLayout)};
};

// Any of these may be missing, and the mapper mostly passes that absence on instead of putting in
// a default.
template <>
struct Fields<BundleDisplayJSON> {
    using R = BundleDisplayJSON;
    static constexpr auto list =
        std::tuple{field("preferred_screen_count", &R::preferredScreenCount),
                   field("preferred_control_scope", &R::preferredControlScope),
                   field("preferred_sync_mode", &R::preferredSyncMode),
                   field("preferred_phase_delay_seconds", &R::preferredPhaseDelaySeconds),
                   field("prefer_duplicate_avoidance", &R::preferDuplicateAvoidance),
                   field("preferred_per_screen", &R::preferredPerScreen)};
};

// Elements of the manifest's "players" array; entries that are not objects are dropped while
// decoding.
template <>
struct Fields<BundlePlayerEntry> {
    using R = BundlePlayerEntry;
    static constexpr auto list =
        std::tuple{field("platform", &R::platform), field("entry", &R::entry), field("payload_dir", &R::payloadDir),
                   field("player_version", &R::playerVersion),
                   field("reader_capability_version", &R::readerCapabilityVersion), field("bytes", &R::bytes)};
};

// "w" and "h" are the short JSON names of width and height. Fields that do not apply to an asset
// can stay empty and are then left out of the written object.
template <>
struct Fields<BundleAsset> {
    using R = BundleAsset;
    static constexpr auto list =
        std::tuple{field("path", &R::path), field("w", &R::width), field("h", &R::height),
                   field("bytes", &R::bytes), field("sha256", &R::sha256),
                   field("duration_seconds", &R::durationSeconds), field("container", &R::container),
                   field("video_codec", &R::videoCodec), field("audio_codec", &R::audioCodec),
                   field("has_audio", &R::hasAudio)};
};

// The same list serves whole-tree decoding, writing and the size measured by itemTextBytes, so an
// entry added here also changes that size.
template <>
struct Fields<BundleItem> {
    using R = BundleItem;
    static constexpr auto list =
        std::tuple{field("id", &R::id), field("media_type", &R::mediaType), field("source_name", &R::sourceName),
                   field("source_bytes", &R::sourceBytes), field("source_created_utc", &R::sourceCreatedUtc),
                   field("source_modified_utc", &R::sourceModifiedUtc), field("captured_utc", &R::capturedUtc),
                   field("animated", &R::animated), field("assets", &R::assets)};
};

// The mapper supplies defaults for missing members when the overlay object is present.
template <>
struct Fields<BundleBrandingOverlayJson> {
    using R = BundleBrandingOverlayJson;
    static constexpr auto list =
        std::tuple{field("enabled", &R::enabled), field("corner", &R::corner), field("size_percent", &R::sizePercent),
                   field("opacity", &R::opacity), field("margin_percent", &R::marginPercent)};
};

// "overlay" is a nested record with its own unknown-member count, which totalUnknownMemberCount
// adds separately from the one of the branding object.
template <>
struct Fields<BundleBrandingJson> {
    using R = BundleBrandingJson;
    static constexpr auto list = std::tuple{field("display_name", &R::displayName),
                                            field("logo_asset", &R::logoAsset), field("holding", &R::holding),
                                            field("overlay", &R::overlay)};
};

// The top-level members. "items" stands last, so the written text has all the other members before
// the item list.
template <>
struct Fields<BundleManifest> {
    using R = BundleManifest;
    static constexpr auto list = std::tuple{
        field("format", &R::format), field("format_version", &R::formatVersion),
        field("min_reader_version", &R::minReaderVersion), field("bundle_id", &R::bundleId),
        field("title", &R::title), field("created_utc", &R::createdUtc), field("created_by", &R::createdBy),
        field("flavor", &R::flavor), field("include_originals", &R::includeOriginals),
        field("counts", &R::counts), field("derivatives", &R::derivatives), field("playback", &R::playback),
        field("display", &R::display), field("players", &R::players), field("branding", &R::branding),
        field("items", &R::items)};
};

// Calls `visitor` with the field named `name`; false when the record has no such member.
template <typename Record, typename Visitor>
bool visitField(Record& record, std::string_view name, Visitor&& visitor)
{
    // Record must be deduced as non-const, since Fields is specialized for the plain record types
    // only. The visitor has to accept every optional type in the record's list, because a call is
    // compiled for each field although at most one runs.
    bool found = false;
    std::apply(
        [&](const auto&... fields) {
            const auto one = [&](const auto& field) {
                // The fold goes through all entries even after a match; this test turns the
                // remaining ones into no-ops, so the visitor runs once at most.
                if (!found && field.name == name) {
                    found = true;
                    // Passes the optional itself by reference, so the visitor can fill or clear
                    // the field in place.
                    visitor(record.*(field.member));
                }
            };
            (one(fields), ...);
        },
        Fields<Record>::list);
    // A false result leaves the record untouched and lets the caller handle the name as unknown.
    return found;
}

} // namespace engine::bundle_fields
