#include "Orvella/Model/EngineHost.h"

#include "DisplayEngine/Core/PowerManagement.h"

namespace orvella::EngineHost {

Answers install(const BrandProfile& profile, const platform::StorageLocations& locations)
{
    engine::setPowerAssertionReason(profile.name + powerAssertionSuffix);
    return {std::make_shared<OrvellaHostShell>(), std::make_shared<NoOpAnalyticsSink>(),
            std::make_shared<ShellSettingsProvider>(), engine::EngineStorage(locations, profile.storageFolderName)};
}

} // namespace orvella::EngineHost
