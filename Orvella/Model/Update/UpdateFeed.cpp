/*
 * Loads the feed settings and turns the feed's text into a release only if it is well formed and
 * signed. Parsing goes from cheap to costly: length, JSON shape, field types, ranges, and last the
 * signature over a message rebuilt from the parsed fields. Any failure gives the same empty
 * result, with no reason attached. The feed's signature check and the general Ed25519 check share
 * one path, which takes key and signature as base64.
 */
#include "Orvella/Model/Update/UpdateFeed.h"

#include "Platform/KeyValueStore.h"

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace orvella {

namespace {

std::optional<QByteArray> decodeBase64(const std::string& text)
{
    // Without the abort option Qt skips characters that are not base64 and decodes the rest, so a
    // damaged key or signature would not be noticed here.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool isLowerHex(const std::string& text, std::size_t length)
{
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

UpdateFeedSettings UpdateFeedSettings::load(const platform::KeyValueStore& preferences)
{
    UpdateFeedSettings settings;
    if (const auto url = preferences.stringValue(feedURLKey); url && !url->empty())
        settings.feedURL = *url;
    if (const auto key = preferences.stringValue(publicKeyKey); key && !key->empty())
        settings.publicKey = *key;
    return settings;
}

bool verifyEd25519(const std::string& publicKeyBase64, std::string_view message, const std::string& signatureBase64)
{
    const auto key = decodeBase64(publicKeyBase64);
    const auto signature = decodeBase64(signatureBase64);
    // An Ed25519 public key is 32 raw bytes and a signature 64; other lengths stop here, before
    // OpenSSL is given the pointers.
    if (!key || key->size() != 32 || !signature || signature->size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                                    std::size_t(key->size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing, and OpenSSL accepts no
    // separate digest for it.
    if (!publicKey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL may report an error as a negative number, which would count
    // as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                            std::size_t(signature->size()), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::string UpdateItem::signedMessage(std::string_view version, std::string_view build, std::int64_t size,
                                      std::string_view sha256)
{
    // The signer must produce these exact bytes, so a change to the order, the first line or the
    // newlines invalidates existing signatures. Version 1.2 with an empty build and size 500 gives
    // the prefix line, "1.2", an empty line, "500" and the hash, each ended by a newline.
    std::string message = "orvella-update\n";
    message.append(version).append("\n").append(build).append("\n");
    message.append(std::to_string(size)).append("\n").append(sha256).append("\n");
    return message;
}

std::string UpdateItem::signedMessage() const
{
    return signedMessage(displayVersion, build, size, sha256);
}

bool UpdateItem::verify(const std::string& publicKeyBase64) const
{
    return verifyEd25519(publicKeyBase64, signedMessage(), signature);
}

std::optional<UpdateItem> UpdateItem::fromFeed(std::string_view json, const std::string& publicKeyBase64)
{
    if (json.size() > std::size_t(maxFeedBytes))
        return std::nullopt;
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // is refused next.
    const nlohmann::json feed = nlohmann::json::parse(json, nullptr, false);
    if (!feed.is_object())
        return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = feed.find(key);
        if (found == feed.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    UpdateItem item;
    const auto version = text("version");
    const auto url = text("url");
    const auto sha = text("sha256");
    const auto signature = text("signature");
    const auto size = feed.find("size");
    // A size written as 500.0 or as a string is refused; only a JSON integer passes.
    if (!version || !url || !sha || !signature || size == feed.end() || !size->is_number_integer())
        return std::nullopt;
    item.displayVersion = *version;
    // A missing build is not an error: it becomes the empty string and is verified as such.
    item.build = text("build").value_or("");
    item.description = text("notes");
    item.url = *url;
    // An unsigned value too large for 64 signed bits turns negative here and is refused by the
    // range check below.
    item.size = size->get<std::int64_t>();
    item.sha256 = *sha;
    item.signature = *signature;
    // The limit itself, 2147483648 bytes, is still accepted. The signature comes last, once the
    // cheaper checks have passed.
    if (item.size <= 0 || item.size > maxArchiveBytes || !isLowerHex(item.sha256, 64) || !item.verify(publicKeyBase64))
        return std::nullopt;
    return item;
}

} // namespace orvella
