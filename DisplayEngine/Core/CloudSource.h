#pragma once

#include "DisplayEngine/Core/EnumText.h"
#include "Platform/Clock.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class CloudProviderType { googleDrive, googlePhotos, icloud, dropbox, onedrive };

template <>
struct EnumTexts<CloudProviderType> {
    static constexpr EnumTextTable<CloudProviderType, 5> table{{
        {CloudProviderType::googleDrive, "google_drive"},
        {CloudProviderType::googlePhotos, "google_photos"},
        {CloudProviderType::icloud, "icloud_photos"},
        {CloudProviderType::dropbox, "dropbox"},
        {CloudProviderType::onedrive, "onedrive"},
    }};
};

std::string_view displayName(CloudProviderType provider);
std::string_view icon(CloudProviderType provider);

// Where an item lives when it comes from a cloud storage service.
struct CloudSource {
    CloudProviderType provider = CloudProviderType::googleDrive;
    std::string accountId{};
    std::string imageId{};
    std::optional<std::string> thumbnailURL{};
    std::optional<std::string> cachedThumbnailPath{};

    bool operator==(const CloudSource&) const = default;
};

// Raises DecodingError when "provider", "accountId" or "imageId" is missing or malformed.
void to_json(nlohmann::json& json, const CloudSource& source);
void from_json(const nlohmann::json& json, CloudSource& source);

// A folder of a cloud storage account; identified by id, hashed by id and provider only.
struct StorageFolder {
    std::string id{};
    std::string provider{};
    std::string path{};
    std::string name{};
    std::optional<std::string> parentPath{};
    std::optional<std::int64_t> imageCount{};
    std::optional<platform::TimePoint> lastModified{};
    std::optional<std::string> etag{};

    bool operator==(const StorageFolder&) const = default;
};

struct StorageFolderHash {
    std::size_t operator()(const StorageFolder& folder) const;
};

} // namespace engine
