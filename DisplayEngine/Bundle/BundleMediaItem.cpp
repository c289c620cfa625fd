/*
 * Decides which file of a manifest item gets shown, and in what form. An item holds only an offset
 * and a count into the bundle's shared asset list; queries walk that slice afresh and, where it
 * matters, skip keys marked undecodable since opening. The ladder walk in bestAsset gives the
 * still, and playability and the finished image item build on it. Pointers and views handed out
 * lead into the shared list, so they hold only while that list lives and stays put.
 */
#include "DisplayEngine/Bundle/BundleMediaItem.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Core/MediaExtensions.h"

namespace engine {

const BundleResolvedAsset* BundleResolvedAssets::find(std::string_view key) const
{
    for (const auto& [entryKey, asset] : *this)
        if (entryKey == key)
            return &asset;
    return nullptr;
}

const std::filesystem::path& BundleMediaItem::rootURL() const
{
    return m_assets->rootURL;
}

const std::set<std::string, std::less<>>& BundleMediaItem::undecodable() const
{
    // Never destroyed: a bundle is read on a worker, which may still run at exit.
    static const auto* none = new std::set<std::string, std::less<>>;
    return m_undecodable ? *m_undecodable : *none;
}

BundleResolvedAssets BundleMediaItem::resolved() const
{
    return {m_assets->entries.data() + m_firstAsset, m_assetCount};
}

std::optional<std::filesystem::path> BundleMediaItem::bestAsset(std::string_view key) const
{
    const auto& ladder = key == BundleFormat::assetKeyTile ? BundleFormat::tileLadder : BundleFormat::fullLadder;
    const auto assets = resolved();
    for (std::string_view rung : ladder) {
        if (undecodable().contains(rung))
            continue;
        if (const auto* found = assets.find(rung))
            return found->url();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> BundleMediaItem::fullAsset() const
{
    return bestAsset(BundleFormat::assetKeyFull);
}

const BundleResolvedAsset* BundleMediaItem::videoAsset() const
{
    return resolved().find(BundleFormat::assetKeyVideo);
}

bool BundleMediaItem::isAnimatedAsset() const
{
    return m_animated && resolved().contains(BundleFormat::assetKeyAnimated);
}

bool BundleMediaItem::isPlayable(const BundleOpenOptions& options) const
{
    // The video side does not look at undecodable marks while the ladder does, so a failed decode
    // can take away the still here but not the video.
    return fullAsset().has_value() || (options.supportsVideo && videoAsset() != nullptr);
}

void BundleMediaItem::markUndecodable(std::string_view path)
{
    // Several keys may name the same file; all of them are marked, so the ladder does not come
    // back to that file under another key.
    for (const auto& [key, asset] : resolved())
        if (asset.asset().path == path || asset.url().string() == path) {
            if (!m_undecodable)
                m_undecodable = std::make_unique<std::set<std::string, std::less<>>>();
            m_undecodable->emplace(key);
        }
}

std::optional<ImageItem> BundleMediaItem::makeImageItem(const BundleOpenOptions& options, std::int64_t originalIndex,
                                                        ImageItemIds& ids) const
{
    const std::string name = !m_sourceName.empty() ? std::string(m_sourceName) : id();
    ImageMetadata metadata;
    metadata.id = id();
    metadata.name = name;

    // The id is drawn only when an item is really made, so a call that ends with nothing uses none
    // up.
    const auto make = [&](const std::filesystem::path& file, MediaType type, bool animated, AnimationType animation,
                          std::optional<VideoTier> tier) {
        return ImageItem(ids.next(), file, name, originalIndex, animated, animation, std::nullopt, metadata, type, tier,
                         false);
    };

    const auto* video = videoAsset();
    // A video that is unsupported, absent or marked falls through to the still ladder, so the item
    // can still appear as an image.
    if (m_mediaType == MediaType::video && options.supportsVideo && video &&
        !undecodable().contains(BundleFormat::assetKeyVideo))
        return make(video->url(), MediaType::video, false, AnimationType::none,
                    VideoExtensions::tier(lowercasedPathExtension(video->url())));

    if (m_mediaType != MediaType::video && isAnimatedAsset() && options.supportsAnimation &&
        !undecodable().contains(BundleFormat::assetKeyAnimated)) {
        // isAnimatedAsset has already found this key, so the pointer cannot be null.
        const auto file = resolved().find(BundleFormat::assetKeyAnimated)->url();
        const auto animation = lowercasedPathExtension(file) == "webp" ? AnimationType::webp : AnimationType::gif;
        return make(file, MediaType::image, true, animation, std::nullopt);
    }

    if (const auto still = fullAsset())
        return make(*still, MediaType::image, false, AnimationType::none, std::nullopt);
    return std::nullopt;
}

} // namespace engine
