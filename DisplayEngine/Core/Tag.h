#pragma once

#include "Platform/Clock.h"

#include <QColor>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace engine {

// A user-defined label that can be attached to photos and videos.
struct Tag {
    QUuid id;
    std::string name;
    std::string color; // "#RRGGBB", or any text colorFromHex accepts
    bool isPinned = false;
    platform::TimePoint createdAt;
    platform::TimePoint updatedAt;

    bool operator==(const Tag&) const = default;

    // The tag's colour, or red when its text is not a colour.
    QColor displayColor() const;
};

// One assignment of a tag to an image, which is known by the SHA-256 of its path.
struct ImageTag {
    std::string imagePathHash;
    std::string imagePath;
    QUuid tagId;
    platform::TimePoint createdAt;
};

// Stored members are the field names; ids are upper-case UUID text, dates seconds since
// 2001-01-01. Every member is required when reading (DecodingError otherwise).
void to_json(nlohmann::json& json, const Tag& tag);
void from_json(const nlohmann::json& json, Tag& tag);
void to_json(nlohmann::json& json, const ImageTag& imageTag);
void from_json(const nlohmann::json& json, ImageTag& imageTag);

// Pinned tags first, then by name compared code point by code point after canonical
// normalisation (case-sensitive, not localised); equal tags keep their order.
void sortTags(std::vector<Tag>& tags);

} // namespace engine
