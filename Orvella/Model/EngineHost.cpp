/*
 * Gathers the host objects, storage and wake reason that the engine is given.
 */
#include "Orvella/Model/EngineHost.h"

namespace orvella::EngineHost {

Answers install(const BrandProfile& profile, const platform::StorageLocations& locations)
{
    // Filled by position, so the order must match `Answers`.
    return {std::make_shared<OrvellaHostShell>(), std::make_shared<NoOpAnalyticsSink>(),
            std::make_shared<ShellSettingsProvider>(), engine::EngineStorage(locations, profile.storageFolderName),
            profile.name + powerAssertionSuffix};
}

} // namespace orvella::EngineHost
