/*
 * Declares the plain value records that a manifest is decoded into, compared as and printed from.
 * BundleManifest holds the other records by value, so copying one copies its whole item list. Data
 * comes in through the fromJSON functions and leaves through toJSON, which builds the BundleJSON
 * tree that is then rendered. Items can instead go one by one to a BundleItemSink, such as
 * BundleItemStore, which keeps only what playback needs. The nlohmann forward declarations are
 * enough here because fromJSON takes its object by reference.
 */
#pragma once

#include "DisplayEngine/Bundle/BundleJSON.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The in-memory form of "bundle.json". Every member that reaches the file is optional: absent
// in memory means absent from the file, and a member of the wrong JSON type reads as absent.
// `unknownMemberCount` (and the manifest's `itemsKeyPresent`) are the decoder's own and are
// never written. Each `fromJSON` takes a JSON object and never fails. The records' JSON coding
// (`BundleManifestCoding.cpp`) reads their wire names from `BundleManifestFields.h`, which
// stands above them.

struct BundleCreatedBy {
    std::optional<std::string> app{};
    std::optional<std::string> appVersion{};
    std::optional<std::string> platform{};
    std::optional<std::int64_t> writerVersion{};
    std::int64_t unknownMemberCount = 0;

    static BundleCreatedBy fromJSON(const nlohmann::json& object);
    // Returns a reference to views, so both the list and the texts it points at must outlive the
    // call.
    static const std::vector<std::string_view>& knownKeys();
    // The defaulted comparison includes unknownMemberCount, so two records with equal known
    // members still differ when their counts differ.
    bool operator==(const BundleCreatedBy&) const = default;
};

struct BundleCounts {
    // An absent count is not 0: code that compares it with what was found must first test that it
    // is there.
    std::optional<std::int64_t> items{};
    std::optional<std::int64_t> assetFiles{};
    std::optional<std::int64_t> assetBytes{};
    std::optional<std::int64_t> originalFiles{};
    std::optional<std::int64_t> originalBytes{};
    std::int64_t unknownMemberCount = 0;

    static BundleCounts fromJSON(const nlohmann::json& object);
    static const std::vector<std::string_view>& knownKeys();
    bool operator==(const BundleCounts&) const = default;
};

// Has neither a counter nor knownKeys, so a member it does not know leaves no trace in the record.
struct BundleTier {
    std::optional<std::string> name{};
    std::optional<std::int64_t> targetLongEdge{};
    std::optional<std::string> dir{};

    static BundleTier fromJSON(const nlohmann::json& object);
    bool operator==(const BundleTier&) const = default;
};

struct BundleDerivatives {
    // An absent list and an empty one are different values and compare unequal.
    std::optional<std::vector<BundleTier>> tiers{};
    // Three states: absent, false and true. Testing with `== true`, as BundleItemStore::take does
    // for `animated`, reads absent as false.
    std::optional<bool> filtersBakedIn{};
    std::optional<bool> orientationBakedIn{};
    std::optional<bool> metadataStripped{};
    std::int64_t unknownMemberCount = 0;

    static BundleDerivatives fromJSON(const nlohmann::json& object);
    static const std::vector<std::string_view>& knownKeys();
    bool operator==(const BundleDerivatives&) const = default;
};

struct BundleFlowJSON {
    std::optional<std::string> orientation{};
    std::optional<std::int64_t> columnAdjustment{};
    std::optional<bool> infiniteScroll{};
    std::optional<bool> bidirectionalScroll{};
    // BundleJSON keeps integers and doubles apart: a speed of 2 held as a double prints as 2.0,
    // while an integer 2 prints as 2.
    std::optional<double> scrollSpeed{};
    std::optional<bool> autoCycleTiles{};
    std::optional<std::int64_t> tilesPerChange{};
    std::optional<bool> staggerSwaps{};
    std::optional<std::string> weightMode{};

    static BundleFlowJSON fromJSON(const nlohmann::json& object);
    bool operator==(const BundleFlowJSON&) const = default;
};

struct BundlePlaybackJSON {
    std::optional<std::string> mode{};
    std::optional<std::string> collageLayout{};
    std::optional<double> intervalSeconds{};
    std::optional<bool> autoAdvance{};
    std::optional<bool> loop{};
    std::optional<bool> reshuffleOnLoop{};
    std::optional<std::string> sort{};
    std::optional<std::int64_t> shuffleSeed{};
    std::optional<bool> crossfade{};
    std::optional<double> transitionSeconds{};
    std::optional<std::string> imageScaling{};
    std::optional<std::string> background{};
    std::optional<std::string> imageFilter{};
    std::optional<bool> showImageInfo{};
    std::optional<std::string> fileDisplayFormat{};
    std::optional<bool> showProgress{};
    // An absent flow differs from a flow whose members are all absent.
    std::optional<BundleFlowJSON> flow{};
    std::int64_t unknownMemberCount = 0;

    static BundlePlaybackJSON fromJSON(const nlohmann::json& object);
    static const std::vector<std::string_view>& knownKeys();
    bool operator==(const BundlePlaybackJSON&) const = default;
};

struct BundlePerScreenJSON {
    // May be absent like the rest, so code that matches entries to screens has to handle one
    // without an ordinal.
    std::optional<std::int64_t> screenOrdinal{};
    std::optional<std::string> preferredMode{};
    std::optional<std::string> preferredCollageLayout{};

    static BundlePerScreenJSON fromJSON(const nlohmann::json& object);
    bool operator==(const BundlePerScreenJSON&) const = default;
};

struct BundleDisplayJSON {
    std::optional<std::int64_t> preferredScreenCount{};
    std::optional<std::string> preferredControlScope{};
    std::optional<std::string> preferredSyncMode{};
    std::optional<double> preferredPhaseDelaySeconds{};
    std::optional<bool> preferDuplicateAvoidance{};
    // Entries carry their own screenOrdinal; nothing in the type ties it to the position in this
    // list or rules out duplicates.
    std::optional<std::vector<BundlePerScreenJSON>> preferredPerScreen{};
    std::int64_t unknownMemberCount = 0;

    static BundleDisplayJSON fromJSON(const nlohmann::json& object);
    static const std::vector<std::string_view>& knownKeys();
    bool operator==(const BundleDisplayJSON&) const = default;
};

struct BundlePlayerEntry {
    std::optional<std::string> platform{};
    std::optional<std::string> entry{};
    std::optional<std::string> payloadDir{};
    std::optional<std::string> playerVersion{};
    std::optional<std::int64_t> readerCapabilityVersion{};
    std::optional<std::int64_t> bytes{};

    static BundlePlayerEntry fromJSON(const nlohmann::json& object);
    bool operator==(const BundlePlayerEntry&) const = default;
};

struct BundleAsset {
    // Decides whether playback sees the asset at all: BundleItemStore::take skips one without a
    // path, along with its digest.
    std::optional<std::string> path{};
    std::optional<std::int64_t> width{};  // "w"
    std::optional<std::int64_t> height{}; // "h"
    std::optional<std::int64_t> bytes{};
    // Plain text that nothing in this type checks. The store copies it only when built with
    // keepDigests, and holds an empty view for an asset without one.
    std::optional<std::string> sha256;
    std::optional<double> durationSeconds{};
    std::optional<std::string> container{};
    std::optional<std::string> videoCodec{};
    std::optional<std::string> audioCodec{};
    std::optional<bool> hasAudio{};

    static BundleAsset fromJSON(const nlohmann::json& object);
    bool operator==(const BundleAsset&) const = default;
};

struct BundleItem {
    // BundleItemStore::take moves this string out, so an item handed to it is no longer whole
    // afterwards.
    std::optional<std::string> id{};
    // Any text can stand here. BundleItemStore::take keeps an item whose type it cannot map, marks
    // it unsupported and remembers the spelling.
    std::optional<std::string> mediaType{};
    std::optional<std::string> sourceName{};
    std::optional<std::int64_t> sourceBytes{};
    // This and the next two times stay text here; the store parses them into time points when it
    // takes the item.
    std::optional<std::string> sourceCreatedUtc{};
    std::optional<std::string> sourceModifiedUtc{};
    std::optional<std::string> capturedUtc{};
    std::optional<bool> animated{};
    // Ordered by key; the writer still lists the five known keys first.
    std::optional<std::map<std::string, BundleAsset>> assets{};
    // The store adds this to its own total, since an item it takes does not reach a manifest's
    // list.
    std::int64_t unknownMemberCount = 0;

    static BundleItem fromJSON(const nlohmann::json& object);
    static const std::vector<std::string_view>& knownKeys();
    bool operator==(const BundleItem&) const = default;
};

struct BundleBrandingOverlayJson {
    std::optional<bool> enabled{};
    std::optional<std::string> corner{};
    // Doubles are compared exactly by ==, so values that differ only by rounding make the records
    // unequal.
    std::optional<double> sizePercent{};
    std::optional<double> opacity{};
    std::optional<double> marginPercent{};
    std::int64_t unknownMemberCount = 0;

    static BundleBrandingOverlayJson fromJSON(const nlohmann::json& object);
    static const std::vector<std::string_view>& knownKeys();
    bool operator==(const BundleBrandingOverlayJson&) const = default;
};

struct BundleBrandingJson {
    std::optional<std::string> displayName{};
    std::optional<std::string> logoAsset{};
    std::optional<bool> holding{};
    // The overlay has a counter of its own, so a total over the branding must add both.
    std::optional<BundleBrandingOverlayJson> overlay{};
    std::int64_t unknownMemberCount = 0;

    static BundleBrandingJson fromJSON(const nlohmann::json& object);
    static const std::vector<std::string_view>& knownKeys();
    bool operator==(const BundleBrandingJson&) const = default;
};

struct BundleManifest {
    std::optional<std::string> format{};
    std::optional<std::int64_t> formatVersion{};
    std::optional<std::int64_t> minReaderVersion{};
    std::optional<std::string> bundleId{};
    std::optional<std::string> title{};
    std::optional<std::string> createdUtc{};
    std::optional<BundleCreatedBy> createdBy{};
    std::optional<std::string> flavor{};
    std::optional<bool> includeOriginals{};
    std::optional<BundleCounts> counts{};
    std::optional<BundleDerivatives> derivatives{};
    std::optional<BundlePlaybackJSON> playback{};
    std::optional<BundleDisplayJSON> display{};
    std::optional<std::vector<BundlePlayerEntry>> players{};
    std::optional<BundleBrandingJson> branding{};
    // BundleItemList::moveInto fills this only when it already holds a list, so an empty list and
    // an absent one must not be swapped. Printed, its elements stand at four spaces, two for the
    // member and two for the element.
    std::optional<std::vector<BundleItem>> items{};
    // The object had an "items" member that is not null, whatever its kind.
    bool itemsKeyPresent = false;
    std::int64_t unknownMemberCount = 0;

    static BundleManifest fromJSON(const nlohmann::json& object);
    static const std::vector<std::string_view>& knownKeys();
    // Unknown members anywhere in the manifest: its own, its present records' and its items'.
    std::int64_t totalUnknownMemberCount() const;

    // BundleJSON owns its strings and this method is const, so the tree holds copies: while it
    // lives, the manifest's texts are in memory twice.
    BundleJSON toJSON() const;
    // Exactly the bytes of "bundle.json": the rendering plus one line feed.
    std::string jsonData() const;
    // What one more item adds to those bytes: its text in the items list and the separator.
    static std::size_t itemTextBytes(const BundleItem& item);

    // itemsKeyPresent takes part as well, so a manifest built in code with `items` set but the
    // flag left false differs from one read with the same content.
    bool operator==(const BundleManifest&) const = default;
};

} // namespace engine
