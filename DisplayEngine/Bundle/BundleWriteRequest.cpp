/*
 * Builds the two kinds of export result: a failure starts from an empty result, a success from the
 * counters gathered on the way.
 */
#include "DisplayEngine/Bundle/BundleWriteRequest.h"

#include <utility>

namespace engine {

BundleWriteResult BundleWriteResult::failure(BundleWriteErrorCode code, std::string message,
                                             std::vector<BundleWriteReport> reports)
{
    BundleWriteResult result;
    result.m_errorCode = code;
    result.m_errorMessage = std::move(message);
    result.reports = std::move(reports);
    return result;
}

// The counters come in as a whole result, so their counts and reports carry over; an error left in
// them is cleared, which makes succeeded() true.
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
