#include "DisplayEngine/Core/ImageItem.h"

#include <QRandomGenerator>

namespace engine {
namespace {

// A random (version 4) id from Qt's seeded generator: a library scan makes tens of thousands
// of items, and asking the system's random source for each costs a system call apiece. Ids
// need to be unique, not secret.
QUuid freshId()
{
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    const auto byte = [&](int index) { return uchar(words[2 + index / 4] >> (8 * (index % 4))); };
    return QUuid(words[0], ushort(words[1]), ushort((words[1] >> 16 & 0x0FFF) | 0x4000), uchar((byte(0) & 0x3F) | 0x80),
                 byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7));
}

} // namespace

ImageItem::ImageItem(std::filesystem::path file_, std::string relativePath_, std::int64_t originalIndex_,
                     bool isAnimated_, AnimationType animationType_, std::optional<CloudSource> cloudSource_,
                     std::optional<ImageMetadata> metadata_, MediaType mediaType_,
                     std::optional<VideoTier> videoTier_, bool isCloudOnlyVideo_)
    : id(freshId())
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
        return std::string(engine::displayName(cloudSource->provider)) + "/" + name;
    }
    switch (format) {
    case FileDisplayFormat::filenameOnly: return url.filename().string();
    case FileDisplayFormat::fullPath: return url.string();
    case FileDisplayFormat::folderAndFilename:
        return url.parent_path().filename().string() + "/" + url.filename().string();
    }
    return url.filename().string();
}

} // namespace engine
