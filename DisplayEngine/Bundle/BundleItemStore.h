#pragma once

#include "DisplayEngine/Bundle/BundleItemSink.h"
#include "DisplayEngine/Bundle/BundleMediaItem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// Every item of an opened bundle's manifest as the reader and playback need it, taken from the
// parser one item at a time. The items and their assets sit in two lists and their texts in a
// few large blocks, so a bundle of many thousands of items costs a handful of allocations
// rather than a dozen per item. Handed-out items share the store's lifetime.
class BundleItemStore final : public BundleItemSink {
public:
    // `keepDigests`: the assets' sha256 texts are kept (a full check needs them).
    BundleItemStore(const std::filesystem::path& root, bool keepDigests);
    BundleItemStore(const BundleItemStore&) = delete;
    BundleItemStore& operator=(const BundleItemStore&) = delete;

    // Room for the items a manifest of this many bytes may hold, reserved and not yet touched.
    void expectTextBytes(std::size_t bytes) { m_textBytes = bytes; }

    void restart() override;
    void take(BundleItem&& item) override;

    const std::filesystem::path& rootURL() const { return m_assetList.rootURL; }
    const std::string& rootPrefix() const { return m_assetList.rootPrefix; }
    // Every item of the manifest in its order, including those that did not open.
    std::vector<BundleMediaItem>& items() { return m_items; }
    const std::vector<BundleMediaItem>& items() const { return m_items; }
    std::vector<BundleResolvedAssets::Entry>& assets() { return m_assetList.entries; }
    const std::vector<BundleResolvedAssets::Entry>& assets() const { return m_assetList.entries; }
    std::int64_t unknownMemberCount() const { return m_unknownMemberCount; }
    // The sha256 text of `assets()[entry]` as the manifest gave it, while the entries are unchecked.
    std::string_view digest(std::size_t entry) const { return m_keepDigests ? m_digests[entry] : std::string_view(); }
    // The media type of `items()[index]`, spelled as in the manifest, when this reader cannot show it.
    std::string_view unsupportedMediaType(std::size_t index) const;

private:
    std::string_view keep(std::string_view text);

    BundleAssetList m_assetList; // the items point at it
    bool m_keepDigests;
    std::size_t m_textBytes = 0;
    std::vector<BundleMediaItem> m_items;
    std::vector<std::string_view> m_digests; // beside the assets, when kept
    std::unordered_map<std::size_t, std::string_view> m_unsupportedMediaTypes;
    std::int64_t m_unknownMemberCount = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
};

} // namespace engine
