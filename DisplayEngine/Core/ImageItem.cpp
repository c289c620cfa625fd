/*
 * Builds items from their parts and derives the labels shown for them. A label depends on whether
 * the item has a cloud source, whether it has metadata, and on the requested format.
 */
#include "DisplayEngine/Core/ImageItem.h"

namespace engine {

ImageItem::ImageItem(QUuid id_, std::filesystem::path file_, std::string relativePath_, std::int64_t originalIndex_,
                     bool isAnimated_, AnimationType animationType_, std::optional<CloudSource> cloudSource_,
                     std::optional<ImageMetadata> metadata_, MediaType mediaType_,
                     std::optional<VideoTier> videoTier_, bool isCloudOnlyVideo_)
    : id(id_)
    , url(std::move(file_))
    , relativePath(std::move(relativePath_))
    , originalIndex(originalIndex_)
    , isAnimated(isAnimated_)
    , animationType(animationType_)
    , cloudSource(std::move(cloudSource_))
    , metadata(std::move(metadata_))
    , mediaType(mediaType_)
    , videoTier(videoTier_)
    , isCloudOnlyVideo(isCloudOnlyVideo_)
{
}

std::string ImageItem::displayName() const
{
    return metadata ? metadata->name : url.filename().string();
}

std::string ImageItem::displayText(FileDisplayFormat format) const
{
    if (cloudSource) {
        const std::string name = metadata ? metadata->name : url.filename().string();
        if (format == FileDisplayFormat::filenameOnly)
            return name;
        // For a cloud item the provider's name stands in place of a folder, and the full-path
        // format gives this same text, so the local path is not shown.
        return std::string(engine::displayName(cloudSource->provider)) + "/" + name;
    }
    switch (format) {
    case FileDisplayFormat::filenameOnly: return url.filename().string();
    case FileDisplayFormat::fullPath: return url.string();
    case FileDisplayFormat::folderAndFilename:
        // Just the innermost folder is used: /photos/trip/a.jpg gives trip/a.jpg. A path with no
        // folder gives /a.jpg. Metadata names are not consulted for local items here, unlike in
        // displayName.
        return url.parent_path().filename().string() + "/" + url.filename().string();
    }
    return url.filename().string();
}

} // namespace engine
