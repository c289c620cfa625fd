#include "DisplayEngine/Bundle/BundleSizeEstimator.h"

#include "DisplayEngine/Bundle/BundleWriteRequest.h"
#include "DisplayEngine/Bundle/BundleWriterSources.h"

namespace engine::BundleSizeEstimator {

// The sources the writer would scan, and the player only for the with-player flavour.
BundleSizeEstimate estimate(const BundleWriteRequest& request)
{
    const bool withPlayer = request.flavor == BundleFlavor::withPlayer;
    return estimate(BundleWriter::scanSources(request), request.includeOriginals.value_or(withPlayer),
                    withPlayer ? request.playerPayloadDirectory : std::nullopt, request.playerEntryFileName);
}

} // namespace engine::BundleSizeEstimator
