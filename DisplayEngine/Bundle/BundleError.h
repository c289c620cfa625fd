/*
 * Describes what can go wrong with a bundle, in two grades: an error means it cannot be opened, a
 * report records something the reader got past. Both pair a code with a message and optional
 * details, which stay empty unless set. The text tables give the codes their spelling, and the
 * summaries and the hashes both draw on it.
 */
#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Why a bundle cannot be opened at all. The enum texts are stable identifiers for logs.
enum class BundleErrorCode {
    notABundle,
    manifestUnreadable,
    manifestMalformed,
    unsupportedFutureVersion,
    incompleteBundle, // part of the vocabulary; nothing raises it
    noPlayableMedia,
};

// What the reader noticed and survived.
enum class BundleReportCode {
    itemAssetMissing,
    itemAssetSizeMismatch,
    itemAssetUndecodable,
    unsupportedMediaSkipped,
    unknownEnumValueDefaulted,
    originalsMissing,
    unknownFieldsIgnored,
    brandingLogoAssetMissing,
};

// The enum text of a case is its name.
template <>
struct EnumTexts<BundleErrorCode> {
    static constexpr EnumTextTable<BundleErrorCode, 6> table{{
        {BundleErrorCode::notABundle, "notABundle"},
        {BundleErrorCode::manifestUnreadable, "manifestUnreadable"},
        {BundleErrorCode::manifestMalformed, "manifestMalformed"},
        {BundleErrorCode::unsupportedFutureVersion, "unsupportedFutureVersion"},
        {BundleErrorCode::incompleteBundle, "incompleteBundle"},
        {BundleErrorCode::noPlayableMedia, "noPlayableMedia"},
    }};
};

template <>
struct EnumTexts<BundleReportCode> {
    // One row for each of the eight codes; a new code needs its row and a larger count.
    static constexpr EnumTextTable<BundleReportCode, 8> table{{
        {BundleReportCode::itemAssetMissing, "itemAssetMissing"},
        {BundleReportCode::itemAssetSizeMismatch, "itemAssetSizeMismatch"},
        {BundleReportCode::itemAssetUndecodable, "itemAssetUndecodable"},
        {BundleReportCode::unsupportedMediaSkipped, "unsupportedMediaSkipped"},
        {BundleReportCode::unknownEnumValueDefaulted, "unknownEnumValueDefaulted"},
        {BundleReportCode::originalsMissing, "originalsMissing"},
        {BundleReportCode::unknownFieldsIgnored, "unknownFieldsIgnored"},
        {BundleReportCode::brandingLogoAssetMissing, "brandingLogoAssetMissing"},
    }};
};

struct BundleError {
    // There is no neutral code: an error made without one already says notABundle, so the code has
    // to be set on purpose.
    BundleErrorCode code = BundleErrorCode::notABundle;
    std::string message{};
    std::optional<std::string> path{};
    std::optional<std::string> jsonPath{};
    std::optional<std::string> cause{};
    std::optional<std::int64_t> requiredReaderVersion{};
    std::optional<std::int64_t> supportedReaderVersion{};

    // "<enum text>: <message>"
    std::string summary() const;
    // Compares the message and the optional details as well, so two errors with the same code can
    // still differ.
    bool operator==(const BundleError&) const = default;
};

struct BundleReport {
    // As with BundleError, the default is a real code and not a sign that nothing was found.
    BundleReportCode code = BundleReportCode::itemAssetMissing;
    std::string message{};
    std::optional<std::string> itemId{};
    std::optional<std::string> assetPath{};
    std::optional<std::string> fieldPath{};
    std::optional<std::string> unrecognizedValue{};
    std::optional<std::string> defaultUsed{};

    // Leaves out the item and the paths, so reports about different items can give the same text.
    std::string summary() const;
    bool operator==(const BundleReport&) const = default;
};

// Ties an item's id to a reason from the report codes. The type accepts any of them, even those
// that do not concern a single item.
struct BundleMissingItem {
    std::string itemId{};
    BundleReportCode reason = BundleReportCode::itemAssetMissing;
    std::string detail{};

    bool operator==(const BundleMissingItem&) const = default;
};

} // namespace engine

// Lets the code be a key in unordered containers. It hashes the enum text, so the result is for
// use within one run and not for storing.
template <>
struct std::hash<engine::BundleErrorCode> {
    std::size_t operator()(engine::BundleErrorCode code) const noexcept
    {
        return std::hash<std::string_view>{}(engine::enumText(code));
    }
};

template <>
struct std::hash<engine::BundleReportCode> {
    std::size_t operator()(engine::BundleReportCode code) const noexcept
    {
        return std::hash<std::string_view>{}(engine::enumText(code));
    }
};
