#include "DisplayEngine/Bundle/BundleWriteRequest.h"

#include <array>
#include <utility>

namespace engine {
namespace {

constexpr std::array<std::pair<BundleWriteErrorCode, std::string_view>, 6> errorNames{{
    {BundleWriteErrorCode::noSourceMedia, "noSourceMedia"},
    {BundleWriteErrorCode::destinationUnwritable, "destinationUnwritable"},
    {BundleWriteErrorCode::playerPayloadMissing, "playerPayloadMissing"},
    {BundleWriteErrorCode::playerTooOldForBundle, "playerTooOldForBundle"},
    {BundleWriteErrorCode::writeFailed, "writeFailed"},
    {BundleWriteErrorCode::cancelled, "cancelled"},
}};

constexpr std::array<std::pair<BundleWriteReportCode, std::string_view>, 6> reportNames{{
    {BundleWriteReportCode::sourceUndecodable, "sourceUndecodable"},
    {BundleWriteReportCode::videoPosterUnavailable, "videoPosterUnavailable"},
    {BundleWriteReportCode::videoPosterFallbackUsed, "videoPosterFallbackUsed"},
    {BundleWriteReportCode::animatedAssetOmitted, "animatedAssetOmitted"},
    {BundleWriteReportCode::duplicateSourceMerged, "duplicateSourceMerged"},
    {BundleWriteReportCode::hashCollisionExtended, "hashCollisionExtended"},
}};

template <typename Table, typename Code>
std::string_view nameIn(const Table& table, Code code)
{
    for (const auto& [candidate, name] : table)
        if (candidate == code)
            return name;
    return {};
}

template <typename Code, typename Table>
std::optional<Code> codeIn(const Table& table, std::string_view raw)
{
    for (const auto& [candidate, name] : table)
        if (name == raw)
            return candidate;
    return std::nullopt;
}

} // namespace

std::string_view rawValue(BundleWriteErrorCode code) { return nameIn(errorNames, code); }
std::string_view rawValue(BundleWriteReportCode code) { return nameIn(reportNames, code); }

std::optional<BundleWriteErrorCode> bundleWriteErrorCode(std::string_view raw)
{
    return codeIn<BundleWriteErrorCode>(errorNames, raw);
}

std::optional<BundleWriteReportCode> bundleWriteReportCode(std::string_view raw)
{
    return codeIn<BundleWriteReportCode>(reportNames, raw);
}

BundleWriteResult BundleWriteResult::failure(BundleWriteErrorCode code, std::string message,
                                             std::vector<BundleWriteReport> reports)
{
    BundleWriteResult result;
    result.m_errorCode = code;
    result.m_errorMessage = std::move(message);
    result.reports = std::move(reports);
    return result;
}

BundleWriteResult BundleWriteResult::success(std::filesystem::path bundle, bool replacedExisting,
                                             BundleWriteResult counters)
{
    BundleWriteResult result = std::move(counters);
    result.m_bundleURL = std::move(bundle);
    result.m_replacedExistingBundle = replacedExisting;
    result.m_errorCode.reset();
    result.m_errorMessage.reset();
    return result;
}

std::optional<std::string> BundleWriteResult::bundleName() const
{
    if (!m_bundleURL)
        return std::nullopt;
    return m_bundleURL->filename().string();
}

} // namespace engine
