#pragma once

#include "Platform/Clock.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Descriptive data an item's creator may supply (a cloud service, a bundle's manifest).
struct ImageMetadata {
    struct Location {
        double latitude = 0;
        double longitude = 0;
        bool operator==(const Location&) const = default;
    };

    std::string id{};
    std::string name{};
    std::optional<std::int64_t> size{};
    std::optional<std::string> mimeType{};
    std::optional<platform::TimePoint> createdDate{};
    std::optional<platform::TimePoint> modifiedDate{};
    std::optional<std::int64_t> width{};
    std::optional<std::int64_t> height{};
    std::optional<std::string> thumbnailLink{};
    std::optional<std::string> webViewLink{};
    std::optional<std::string> downloadUrl{};
    std::optional<std::string> cameraMake{};
    std::optional<std::string> cameraModel{};
    std::optional<double> fNumber{};
    std::optional<std::string> exposureTime{};
    std::optional<std::int64_t> iso{};
    std::optional<double> focalLength{};
    std::optional<platform::TimePoint> dateTaken{};
    std::vector<std::string> tags{};
    std::optional<Location> location{};

    bool operator==(const ImageMetadata&) const = default;
};

// "id", "name" and "tags" are required; optional members are written only when present.
// Dates are seconds since 2001-01-01. Decoding raises DecodingError.
void to_json(nlohmann::json& json, const ImageMetadata& metadata);
void from_json(const nlohmann::json& json, ImageMetadata& metadata);
void to_json(nlohmann::json& json, const ImageMetadata::Location& location);
void from_json(const nlohmann::json& json, ImageMetadata::Location& location);

} // namespace engine
