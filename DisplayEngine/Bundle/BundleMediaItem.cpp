#include "DisplayEngine/Bundle/BundleMediaItem.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Core/MediaExtensions.h"

namespace engine {

BundleMediaItem::BundleMediaItem(std::shared_ptr<const BundleItem> raw, MediaType mediaType,
                                 std::shared_ptr<const std::filesystem::path> rootURL, std::size_t manifestIndex)
    : m_raw(std::move(raw))
    , m_mediaType(mediaType)
    , m_rootURL(std::move(rootURL))
    , m_manifestIndex(manifestIndex)
{
}

std::optional<std::filesystem::path> BundleMediaItem::bestAsset(std::string_view key) const
{
    const auto& ladder = key == BundleFormat::assetKeyTile ? BundleFormat::tileLadder : BundleFormat::fullLadder;
    for (std::string_view rung : ladder) {
        if (m_undecodable.contains(rung))
            continue;
        if (const auto found = m_resolved.find(std::string(rung)); found != m_resolved.end())
            return found->second.url();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> BundleMediaItem::fullAsset() const
{
    return bestAsset(BundleFormat::assetKeyFull);
}

const BundleResolvedAsset* BundleMediaItem::videoAsset() const
{
    const auto found = m_resolved.find(std::string(BundleFormat::assetKeyVideo));
    return found == m_resolved.end() ? nullptr : &found->second;
}

bool BundleMediaItem::isAnimatedAsset() const
{
    return raw().animated == true && m_resolved.contains(std::string(BundleFormat::assetKeyAnimated));
}

bool BundleMediaItem::isPlayable(const BundleOpenOptions& options) const
{
    return fullAsset().has_value() || (options.supportsVideo && videoAsset() != nullptr);
}

void BundleMediaItem::markUndecodable(std::string_view path)
{
    for (const auto& [key, resolved] : m_resolved)
        if (resolved.asset().path == path || resolved.url().string() == path)
            m_undecodable.insert(key);
}

std::optional<ImageItem> BundleMediaItem::makeImageItem(const BundleOpenOptions& options,
                                                        std::int64_t originalIndex) const
{
    const auto& sourceName = raw().sourceName;
    const std::string name = sourceName && !sourceName->empty() ? *sourceName : id();
    ImageMetadata metadata;
    metadata.id = id();
    metadata.name = name;

    const auto make = [&](const std::filesystem::path& url, MediaType type, bool animated, AnimationType animation,
                          std::optional<VideoTier> tier) {
        return ImageItem(url, name, originalIndex, animated, animation, std::nullopt, metadata, type, tier, false);
    };

    const auto* video = videoAsset();
    if (m_mediaType == MediaType::video && options.supportsVideo && video &&
        !m_undecodable.contains(BundleFormat::assetKeyVideo))
        return make(video->url(), MediaType::video, false, AnimationType::none,
                    VideoExtensions::tier(lowercasedPathExtension(video->url())));

    if (m_mediaType != MediaType::video && isAnimatedAsset() && options.supportsAnimation &&
        !m_undecodable.contains(BundleFormat::assetKeyAnimated)) {
        const auto url = m_resolved.at(std::string(BundleFormat::assetKeyAnimated)).url();
        const auto animation = lowercasedPathExtension(url) == "webp" ? AnimationType::webp : AnimationType::gif;
        return make(url, MediaType::image, true, animation, std::nullopt);
    }

    if (const auto still = fullAsset())
        return make(*still, MediaType::image, false, AnimationType::none, std::nullopt);
    return std::nullopt;
}

} // namespace engine
