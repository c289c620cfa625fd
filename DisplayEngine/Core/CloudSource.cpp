/*
 * Gives cloud providers their display texts, converts a `CloudSource` to and from JSON, and hashes
 * a `StorageFolder`. The JSON library finds `to_json` and `from_json` by overload lookup when a
 * value is converted. Both use the provider's enum text as the stored form, not the display name,
 * so a display name can change without affecting saved data.
 */
#include "DisplayEngine/Core/CloudSource.h"

#include "DisplayEngine/Core/JsonCoding.h"

#include <functional>

namespace engine {

std::string_view displayName(CloudProviderType provider)
{
    switch (provider) {
    case CloudProviderType::googleDrive: return "Google Drive";
    case CloudProviderType::googlePhotos: return "Google Photos";
    case CloudProviderType::icloud: return "iCloud Photos";
    case CloudProviderType::dropbox: return "Dropbox";
    case CloudProviderType::onedrive: return "OneDrive";
    }
    // Reached only by a value outside the enumerators; the text is then empty.
    return {};
}

std::string_view icon(CloudProviderType provider)
{
    switch (provider) {
    case CloudProviderType::googleDrive: return "\U0001F310";     // globe with meridians
    case CloudProviderType::googlePhotos: return "\U0001F5BC\uFE0F"; // framed picture
    case CloudProviderType::icloud: return "\u2601\uFE0F";       // cloud
    case CloudProviderType::dropbox: return "\U0001F4E6";        // package
    case CloudProviderType::onedrive: return "\U0001F4BE";       // floppy disk
    }
    return {};
}

void to_json(nlohmann::json& json, const CloudSource& source)
{
    json = nlohmann::json{
        {"provider", enumText(source.provider)},
        {"accountId", source.accountId},
        {"imageId", source.imageId},
    };
    // An unset optional leaves its key out rather than writing null.
    if (source.thumbnailURL)
        json["thumbnailURL"] = *source.thumbnailURL;
    if (source.cachedThumbnailPath)
        json["cachedThumbnailPath"] = *source.cachedThumbnailPath;
}

void from_json(const nlohmann::json& json, CloudSource& source)
{
    using namespace coding;
    requireObject(json, "cloud source");
    const std::string providerText = readString(requiredMember(json, "provider"), "provider");
    const auto provider = fromEnumText<CloudProviderType>(providerText);
    if (!provider)
        throw DecodingError("unknown cloud provider \"" + providerText + "\"");
    // Filled apart from `source`, so a member that makes decoding throw leaves the caller's object
    // as it was.
    CloudSource result;
    result.provider = *provider;
    result.accountId = readString(requiredMember(json, "accountId"), "accountId");
    result.imageId = readString(requiredMember(json, "imageId"), "imageId");
    result.thumbnailURL = readOptional(json, "thumbnailURL", readString);
    result.cachedThumbnailPath = readOptional(json, "cachedThumbnailPath", readString);
    source = std::move(result);
}

std::size_t StorageFolderHash::operator()(const StorageFolder& folder) const
{
    const std::size_t idHash = std::hash<std::string>{}(folder.id);
    // The mixing makes order count: a plain XOR would give 0 whenever id and provider are equal,
    // and the same value when the two are swapped.
    return idHash ^ (std::hash<std::string>{}(folder.provider) + 0x9e3779b97f4a7c15ULL + (idHash << 6) + (idHash >> 2));
}

} // namespace engine
