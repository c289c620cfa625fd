#pragma once

#include "DisplayEngine/Bundle/BundleOpenOptions.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/Core/MediaType.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class BundleItemStore;
class BundleReader;

// What the engine reads of an asset's manifest record. The path lives in the bundle's item store.
struct BundleAssetRecord {
    std::string_view path{};
    std::optional<std::int64_t> bytes{};
    std::optional<double> durationSeconds{};
    bool operator==(const BundleAssetRecord&) const = default;
};

// An asset that passed the reader's checks: its key, its manifest record (which has a path) and
// its file. The bundle folder's prefix is shared with every other asset.
class BundleResolvedAsset {
public:
    BundleResolvedAsset(std::string_view key, BundleAssetRecord asset, const std::string* rootPrefix)
        : m_key(key), m_asset(asset), m_rootPrefix(rootPrefix)
    {
    }
    std::string_view key() const { return m_key; }
    const BundleAssetRecord& asset() const { return m_asset; }
    // The bundle folder's prefix (ending in "/") and the asset's path.
    std::filesystem::path url() const { return std::string(*m_rootPrefix).append(m_asset.path); }
    bool operator==(const BundleResolvedAsset& other) const
    {
        return m_key == other.m_key && asset() == other.asset() && url() == other.url();
    }

private:
    std::string_view m_key;
    BundleAssetRecord m_asset;
    const std::string* m_rootPrefix;
};

// An item's resolved assets by key, in key order.
class BundleResolvedAssets {
public:
    using Entry = std::pair<std::string_view, BundleResolvedAsset>;

    BundleResolvedAssets(const Entry* first, std::size_t count) : m_first(first), m_count(count) {}
    const Entry* begin() const { return m_first; }
    const Entry* end() const { return m_first + m_count; }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const BundleResolvedAsset* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

private:
    const Entry* m_first;
    std::size_t m_count;
};

// What the items of one bundle share: its folder and the one list their assets sit in, kept by
// the bundle's item store.
struct BundleAssetList {
    std::filesystem::path rootURL;
    std::string rootPrefix; // the folder, ending in "/"
    std::vector<BundleResolvedAssets::Entry> entries;
};

// One manifest item that survived opening, with the asset files it may use. Made only by the
// reader, held in the bundle's item store; only the undecodable set changes afterwards.
class BundleMediaItem final {
public:
    const std::string& id() const { return m_id; }
    MediaType mediaType() const { return m_mediaType; }
    const std::filesystem::path& rootURL() const;
    std::size_t manifestIndex() const { return m_manifestIndex; }
    const std::optional<platform::TimePoint>& sourceCreatedUtc() const { return m_sourceCreatedUtc; }
    const std::optional<platform::TimePoint>& sourceModifiedUtc() const { return m_sourceModifiedUtc; }
    const std::optional<platform::TimePoint>& capturedUtc() const { return m_capturedUtc; }
    BundleResolvedAssets resolved() const;
    const std::set<std::string, std::less<>>& undecodable() const;

    // The first asset of the ladder for `key` (tile ladder for "tile", else full ladder) that
    // is resolved and not known to be undecodable.
    std::optional<std::filesystem::path> bestAsset(std::string_view key) const;
    std::optional<std::filesystem::path> fullAsset() const;
    // The resolved video, even after it failed to decode.
    const BundleResolvedAsset* videoAsset() const;
    bool isAnimatedAsset() const;
    bool isPlayable(const BundleOpenOptions& options) const;
    // Every resolved asset whose manifest path or file path is `path`.
    void markUndecodable(std::string_view path);
    std::optional<ImageItem> makeImageItem(const BundleOpenOptions& options, std::int64_t originalIndex,
                                           ImageItemIds& ids) const;

private:
    friend class BundleItemStore;
    friend class BundleReader;
    explicit BundleMediaItem(const BundleAssetList& assets) : m_assets(&assets) {}

    const BundleAssetList* m_assets;
    std::string m_id;                       // empty when the manifest gives none
    std::string_view m_sourceName; // empty when the manifest gives none
    std::optional<platform::TimePoint> m_sourceCreatedUtc;
    std::optional<platform::TimePoint> m_sourceModifiedUtc;
    std::optional<platform::TimePoint> m_capturedUtc;
    std::size_t m_manifestIndex = 0;
    // The item's entries in the store's asset list: every asset with a path until the reader
    // has checked them, then the resolved ones.
    std::uint32_t m_firstAsset = 0;
    std::uint32_t m_assetCount = 0;
    MediaType m_mediaType = MediaType::image;
    bool m_supported = true;
    bool m_animated = false;
    std::unique_ptr<std::set<std::string, std::less<>>> m_undecodable; // made by the first mark
};

} // namespace engine
