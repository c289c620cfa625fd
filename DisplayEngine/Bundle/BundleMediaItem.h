#pragma once

#include "DisplayEngine/Bundle/BundleManifest.h"
#include "DisplayEngine/Bundle/BundleOpenOptions.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/MediaType.h"
#include "Platform/Clock.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace engine {

class BundleReader;

// An asset that passed the reader's checks: its key, its manifest record (which has a path) and
// its file. The record is shared with the opened bundle's manifest and the bundle folder's
// prefix with every other asset, so that a large bundle holds no copy of either per asset.
class BundleResolvedAsset {
public:
    BundleResolvedAsset(std::string key, std::shared_ptr<const BundleAsset> asset,
                        std::shared_ptr<const std::string> rootPrefix)
        : m_key(std::move(key)), m_asset(std::move(asset)), m_rootPrefix(std::move(rootPrefix))
    {
    }
    const std::string& key() const { return m_key; }
    const BundleAsset& asset() const { return *m_asset; }
    // The bundle folder's prefix (ending in "/") and the asset's path.
    std::filesystem::path url() const { return *m_rootPrefix + *m_asset->path; }
    bool operator==(const BundleResolvedAsset& other) const
    {
        return m_key == other.m_key && asset() == other.asset() && url() == other.url();
    }

private:
    std::string m_key;
    std::shared_ptr<const BundleAsset> m_asset;
    std::shared_ptr<const std::string> m_rootPrefix;
};

// One manifest item that survived opening, with the asset files it may use. Made only by the
// reader; only the undecodable set changes afterwards.
class BundleMediaItem final {
public:
    const BundleItem& raw() const { return *m_raw; }
    const std::string& id() const { return *m_raw->id; }
    MediaType mediaType() const { return m_mediaType; }
    const std::filesystem::path& rootURL() const { return *m_rootURL; }
    std::size_t manifestIndex() const { return m_manifestIndex; }
    const std::optional<platform::TimePoint>& sourceCreatedUtc() const { return m_sourceCreatedUtc; }
    const std::optional<platform::TimePoint>& sourceModifiedUtc() const { return m_sourceModifiedUtc; }
    const std::optional<platform::TimePoint>& capturedUtc() const { return m_capturedUtc; }
    const std::map<std::string, BundleResolvedAsset>& resolved() const { return m_resolved; }
    const std::set<std::string, std::less<>>& undecodable() const { return m_undecodable; }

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
    std::optional<ImageItem> makeImageItem(const BundleOpenOptions& options, std::int64_t originalIndex) const;

private:
    friend class BundleReader;
    // `raw` has an id.
    BundleMediaItem(std::shared_ptr<const BundleItem> raw, MediaType mediaType,
                    std::shared_ptr<const std::filesystem::path> rootURL, std::size_t manifestIndex);

    std::shared_ptr<const BundleItem> m_raw; // shares the opened bundle's manifest
    MediaType m_mediaType;
    std::shared_ptr<const std::filesystem::path> m_rootURL; // shared by every item of the bundle
    std::size_t m_manifestIndex;
    std::optional<platform::TimePoint> m_sourceCreatedUtc;
    std::optional<platform::TimePoint> m_sourceModifiedUtc;
    std::optional<platform::TimePoint> m_capturedUtc;
    std::map<std::string, BundleResolvedAsset> m_resolved;
    std::set<std::string, std::less<>> m_undecodable;
};

} // namespace engine
