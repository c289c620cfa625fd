#pragma once

#include "DisplayEngine/Core/CloudSource.h"
#include "DisplayEngine/Core/ImageMetadata.h"
#include "DisplayEngine/Core/MediaType.h"
#include "DisplayEngine/Core/SlideshowVocabulary.h"

#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// One photo or video of a slideshow. Items are identified by id alone: two items made
// from the same file differ (their makers draw each id from the `ImageItemIds` they were
// handed), and a modified copy still equals its original. Collections that need a key use id
// or url.
struct ImageItem {
    ImageItem(QUuid id, std::filesystem::path file, std::string relativePath = {}, std::int64_t originalIndex = 0,
              bool isAnimated = false, AnimationType animationType = AnimationType::none,
              std::optional<CloudSource> cloudSource = std::nullopt,
              std::optional<ImageMetadata> metadata = std::nullopt, MediaType mediaType = MediaType::image,
              std::optional<VideoTier> videoTier = std::nullopt, bool isCloudOnlyVideo = false);

    QUuid id;
    std::filesystem::path url;
    std::string relativePath;
    std::int64_t originalIndex = 0;
    bool isAnimated = false;
    AnimationType animationType = AnimationType::none;
    std::optional<CloudSource> cloudSource;
    std::optional<ImageMetadata> metadata;
    MediaType mediaType = MediaType::image;
    std::optional<VideoTier> videoTier;
    bool isCloudOnlyVideo = false;

    bool operator==(const ImageItem& other) const { return id == other.id; }

    bool hasCloudSource() const { return cloudSource.has_value(); }
    // The metadata's name when there is metadata (even an empty one), else the file name.
    std::string displayName() const;
    // The item's file label in the given form.
    std::string displayText(FileDisplayFormat format) const;
};

struct UuidHash {
    std::size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
};

} // namespace engine
