#include "DisplayEngine/Bundle/BundleError.h"

#include <array>
#include <utility>

namespace engine {

namespace {

constexpr std::array<std::pair<BundleErrorCode, std::string_view>, 6> errorNames{{
    {BundleErrorCode::notABundle, "notABundle"},
    {BundleErrorCode::manifestUnreadable, "manifestUnreadable"},
    {BundleErrorCode::manifestMalformed, "manifestMalformed"},
    {BundleErrorCode::unsupportedFutureVersion, "unsupportedFutureVersion"},
    {BundleErrorCode::incompleteBundle, "incompleteBundle"},
    {BundleErrorCode::noPlayableMedia, "noPlayableMedia"},
}};

constexpr std::array<std::pair<BundleReportCode, std::string_view>, 8> reportNames{{
    {BundleReportCode::itemAssetMissing, "itemAssetMissing"},
    {BundleReportCode::itemAssetSizeMismatch, "itemAssetSizeMismatch"},
    {BundleReportCode::itemAssetUndecodable, "itemAssetUndecodable"},
    {BundleReportCode::unsupportedMediaSkipped, "unsupportedMediaSkipped"},
    {BundleReportCode::unknownEnumValueDefaulted, "unknownEnumValueDefaulted"},
    {BundleReportCode::originalsMissing, "originalsMissing"},
    {BundleReportCode::unknownFieldsIgnored, "unknownFieldsIgnored"},
    {BundleReportCode::brandingLogoAssetMissing, "brandingLogoAssetMissing"},
}};

template <typename Code, std::size_t N>
std::string_view nameOf(const std::array<std::pair<Code, std::string_view>, N>& table, Code code)
{
    for (const auto& [candidate, name] : table)
        if (candidate == code)
            return name;
    return {};
}

template <typename Code, std::size_t N>
std::optional<Code> codeOf(const std::array<std::pair<Code, std::string_view>, N>& table, std::string_view text)
{
    for (const auto& [code, name] : table)
        if (name == text)
            return code;
    return std::nullopt;
}

} // namespace

std::string_view rawValue(BundleErrorCode code) { return nameOf(errorNames, code); }
std::string_view rawValue(BundleReportCode code) { return nameOf(reportNames, code); }
std::optional<BundleErrorCode> bundleErrorCode(std::string_view text) { return codeOf(errorNames, text); }
std::optional<BundleReportCode> bundleReportCode(std::string_view text) { return codeOf(reportNames, text); }

std::string BundleError::summary() const { return std::string(rawValue(code)) + ": " + message; }
std::string BundleReport::summary() const { return std::string(rawValue(code)) + ": " + message; }

} // namespace engine
