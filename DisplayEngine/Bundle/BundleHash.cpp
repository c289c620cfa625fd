/*
 * Turns files and text into lower-case SHA-256 hex through the platform layer, and cuts and checks
 * the item ids taken from its front.
 */
#include "DisplayEngine/Bundle/BundleHash.h"

namespace engine::BundleHash {

std::optional<std::string> sha256File(const std::filesystem::path& file)
{
    const auto digest = platform::sha256File(file);
    if (!digest)
        return std::nullopt;
    return platform::lowercaseHex(digest->digest);
}

std::string sha256(std::string_view data) { return platform::sha256Hex(data); }

std::string hex(const platform::Sha256Digest& digest) { return platform::lowercaseHex(digest); }

// A text shorter than 16 is returned whole, without padding.
std::string shortId(std::string_view hex) { return std::string(hex.substr(0, shortIdLength)); }

std::string extendedId(std::string_view hex) { return std::string(hex.substr(0, extendedIdLength)); }

bool isValidItemId(std::optional<std::string_view> text)
{
    // Only the two lengths that shortId and extendedId cut pass, 16 and 32; absent text fails.
    if (!text || (text->size() != shortIdLength && text->size() != extendedIdLength))
        return false;
    for (char c : *text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace engine::BundleHash
