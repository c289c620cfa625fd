#pragma once

#include "DisplayEngine/Bundle/BundleBranding.h"
#include "DisplayEngine/Bundle/BundleError.h"
#include "DisplayEngine/Bundle/BundleIntegrity.h"
#include "DisplayEngine/Bundle/BundleManifest.h"
#include "DisplayEngine/Bundle/BundleMediaItem.h"
#include "DisplayEngine/Bundle/BundleOpenOptions.h"
#include "DisplayEngine/Bundle/BundlePreferences.h"
#include "DisplayEngine/Bundle/Pcg32.h"
#include "DisplayEngine/Core/ImageItem.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class BundleItemStore;
class BundleReader;

// A bundle that opened: its verified manifest, typed preferences, branding and the items that
// survived, and the reports and integrity record that playback keeps adding to. Used from one
// thread at a time.
class OpenedBundle final {
public:
    const BundleOpenOptions& options() const { return m_options; }
    const std::vector<BundleReport>& reports() const { return m_reports; }
    const std::filesystem::path& rootURL() const { return m_rootURL; }
    // The manifest's own members; its items are in the item store, and items() holds those that opened.
    const BundleManifest& manifest() const { return *m_manifest; }
    const BundlePlaybackPreferences& playback() const { return m_playback; }
    const BundleDisplayPreferences& display() const { return m_display; }
    const std::optional<OpenedBundleBranding>& branding() const { return m_branding; }
    const std::vector<std::shared_ptr<BundleMediaItem>>& items() const { return m_items; }
    const std::shared_ptr<BundleIntegrity>& integrity() const { return m_integrity; }

    const std::optional<std::string>& bundleId() const { return m_manifest->bundleId; }
    const std::optional<std::string>& title() const { return m_manifest->title; }
    bool hasPlayer() const;
    std::optional<bool> includeOriginals() const { return m_manifest->includeOriginals; }
    Pcg32 shuffleGenerator() const;

    std::shared_ptr<BundleMediaItem> item(std::string_view id) const;
    // Positions in items(), in playback order. When a date sort cannot be honoured the
    // manifest order is used and reported (once per bundle).
    std::vector<std::size_t> playbackOrder();
    std::vector<ImageItem> playbackItems(ImageItemIds& ids);
    // Marks the failed file undecodable and returns the next file of the item's ladder; when
    // none is left the item is recorded missing (once).
    std::optional<std::filesystem::path> assetAfterDecodeFailure(std::string_view itemId, std::string_view failedPath);

private:
    friend class BundleReader;
    OpenedBundle() = default;

    BundleOpenOptions m_options;
    std::vector<BundleReport> m_reports;
    std::filesystem::path m_rootURL;
    std::shared_ptr<const BundleManifest> m_manifest;
    std::shared_ptr<const BundleItemStore> m_store;
    BundlePlaybackPreferences m_playback;
    BundleDisplayPreferences m_display;
    std::optional<OpenedBundleBranding> m_branding;
    std::vector<std::shared_ptr<BundleMediaItem>> m_items;
    std::shared_ptr<BundleIntegrity> m_integrity;
    bool m_reportedOrderFallback = false;
    std::set<std::string, std::less<>> m_recordedMissing;
};

} // namespace engine
