/*
 * Packs decoded manifest items into the compact lists that the reader and playback use. take()
 * turns one BundleItem into a BundleMediaItem that refers to its assets as a range in one shared
 * list, and keep() copies the texts held as views into blocks the store owns. expectTextBytes has
 * to come before restart, which sizes its reservations from it.
 */
#include "DisplayEngine/Bundle/BundleItemStore.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleManifestMapper.h"
#include "Platform/IsoDate.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr std::size_t blockBytes = 64u << 10;

std::optional<platform::TimePoint> parseTimestamp(const std::optional<std::string>& text)
{
    return platform::IsoDate::parse(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

// The writer's keys need no copy of their own.
std::optional<std::string_view> knownKey(std::string_view key)
{
    for (std::string_view known : BundleFormat::assetKeyOrder)
        if (key == known)
            return known;
    return std::nullopt;
}

} // namespace

// Joining with an empty name adds the trailing separator, so /media/show becomes /media/show/ and
// a relative path can follow directly.
BundleItemStore::BundleItemStore(const std::filesystem::path& root, bool keepDigests)
    : m_assetList{root, (root / "").string(), {}}, m_keepDigests(keepDigests)
{
}

void BundleItemStore::restart()
{
    // m_blocks stays: texts of dropped items keep their memory until the store is destroyed.
    m_items.clear();
    m_assetList.entries.clear();
    m_digests.clear();
    m_unsupportedMediaTypes.clear();
    m_unknownMemberCount = 0;
    // A written item takes several hundred bytes of text and has two or three assets; pages
    // reserved here and never filled cost nothing.
    const std::size_t items = std::min<std::size_t>(m_textBytes / 256, 1u << 20);
    // A 1 MiB manifest reserves 1,048,576 / 256 = 4,096 items and 8,192 assets.
    m_items.reserve(items);
    m_assetList.entries.reserve(items * 2);
    if (m_keepDigests)
        m_digests.reserve(items * 2);
}

std::string_view BundleItemStore::unsupportedMediaType(std::size_t index) const
{
    const auto found = m_unsupportedMediaTypes.find(index);
    return found == m_unsupportedMediaTypes.end() ? std::string_view() : found->second;
}

std::string_view BundleItemStore::keep(std::string_view text)
{
    if (text.empty())
        return {};
    // A text that does not fit abandons the rest of the current block. Blocks are added and never
    // resized, so views handed out earlier stay valid. A text above 64 KiB gets a block of exactly
    // its own size.
    if (text.size() > m_left) {
        const std::size_t size = std::max(blockBytes, text.size());
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_free = m_blocks.back().get();
        m_left = size;
    }
    char* kept = m_free;
    std::memcpy(kept, text.data(), text.size());
    m_free += text.size();
    m_left -= text.size();
    return {kept, text.size()};
}

void BundleItemStore::take(BundleItem&& raw)
{
    BundleMediaItem item(m_assetList);
    // Taken before the push, so it equals the item's position; items with an unsupported type must
    // therefore be stored too.
    item.m_manifestIndex = m_items.size();
    if (raw.id)
        item.m_id = std::move(*raw.id);
    if (const auto mediaType = BundleManifestMapper::mediaType(raw.mediaType))
        item.m_mediaType = *mediaType;
    else {
        item.m_supported = false;
        m_unsupportedMediaTypes.emplace(item.m_manifestIndex, keep(raw.mediaType.value_or("")));
    }
    if (raw.sourceName)
        item.m_sourceName = keep(*raw.sourceName);
    item.m_sourceCreatedUtc = parseTimestamp(raw.sourceCreatedUtc);
    item.m_sourceModifiedUtc = parseTimestamp(raw.sourceModifiedUtc);
    item.m_capturedUtc = parseTimestamp(raw.capturedUtc);
    item.m_animated = raw.animated == true;
    m_unknownMemberCount += raw.unknownMemberCount;

    item.m_firstAsset = static_cast<std::uint32_t>(m_assetList.entries.size());
    if (raw.assets)
        for (const auto& [key, asset] : *raw.assets) {
            if (!asset.path) // an asset without a path is never looked at
                continue;
            BundleAssetRecord record;
            record.path = keep(*asset.path);
            record.bytes = asset.bytes;
            record.durationSeconds = asset.durationSeconds;
            // Pushed for each kept asset, even without a digest, so that m_digests and the asset
            // entries share their indexes.
            if (m_keepDigests)
                m_digests.push_back(asset.sha256 ? keep(*asset.sha256) : std::string_view());
            const auto known = knownKey(key);
            const auto keptKey = known ? *known : keep(key);
            m_assetList.entries.emplace_back(keptKey, BundleResolvedAsset(keptKey, record, &m_assetList.rootPrefix));
        }
    // With 5 entries before and two of three assets having a path, the range starts at 5 and
    // counts 2.
    item.m_assetCount = static_cast<std::uint32_t>(m_assetList.entries.size() - item.m_firstAsset);
    m_items.push_back(std::move(item));
}

} // namespace engine
