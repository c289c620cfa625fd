#include "Orvella/Model/EngineHost.h"

#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/PowerManagement.h"

namespace orvella::EngineHost {

void install(const BrandProfile& profile)
{
    engine::EngineStorage::setAppName(profile.storageFolderName);
    engine::EngineStorage::setDefaultsSuiteName(profile.defaultsSuiteName);
    engine::EngineServices::configure(std::make_shared<NoOpAnalyticsSink>(), std::make_shared<ShellSettingsProvider>(),
                                      std::make_shared<OrvellaHostShell>());
    engine::setPowerAssertionReason(profile.name + powerAssertionSuffix);
}

} // namespace orvella::EngineHost
