#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class KeyValueStore;
}

namespace orvella {

// Where updates come from. Both are settings with built-in defaults; only the public key's
// holder can publish an update this program will install.
struct UpdateFeedSettings {
    static constexpr const char* feedURLKey = "updateFeedURL";
    static constexpr const char* publicKeyKey = "updatePublicKey";
    static constexpr const char* defaultFeedURL = "https://updates.example.com/orvella/linux/feed.json";
    // Base64 of the raw 32-byte Ed25519 public key of the release signing key.
    static constexpr const char* defaultPublicKey = "vTnK88DAt0bi6ltjnlbAkeNDMNpj4XC59/ppzi/235s=";

    std::string feedURL = defaultFeedURL;
    std::string publicKey = defaultPublicKey;

    // From the program's preferences; an absent or empty value is the default.
    static UpdateFeedSettings load(const platform::KeyValueStore& preferences);
};

// One release offered by the feed, a JSON object with "version", "build", "notes", "url",
// "size", "sha256" and "signature". The signature covers the version, build, size and
// SHA-256 together, so neither the archive nor the version it claims can be swapped.
struct UpdateItem {
    static constexpr std::int64_t maxFeedBytes = 1 << 20;
    static constexpr std::int64_t maxArchiveBytes = std::int64_t(2) << 30;

    std::string displayVersion;
    std::string build;
    std::optional<std::string> description;
    std::string url;
    std::int64_t size = 0;
    std::string sha256;     // lower-case hex
    std::string signature;  // base64 of the Ed25519 signature of `signedMessage()`

    bool operator==(const UpdateItem&) const = default;

    std::string signedMessage() const;
    static std::string signedMessage(std::string_view version, std::string_view build, std::int64_t size,
                                     std::string_view sha256);

    // Nothing when the text is not such an object, a field is missing or out of range, or the
    // signature does not verify with the key.
    static std::optional<UpdateItem> fromFeed(std::string_view json, const std::string& publicKeyBase64);
    bool verify(const std::string& publicKeyBase64) const;
};

// Ed25519 over OpenSSL; false for a malformed key or signature.
bool verifyEd25519(const std::string& publicKeyBase64, std::string_view message, const std::string& signatureBase64);

} // namespace orvella
