#include "Orvella/Model/EngineHost.h"

#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/PowerManagement.h"

namespace orvella::EngineHost {

Answers install(const BrandProfile& profile)
{
    engine::EngineStorage::setAppName(profile.storageFolderName);
    engine::EngineStorage::setDefaultsSuiteName(profile.defaultsSuiteName);
    engine::setPowerAssertionReason(profile.name + powerAssertionSuffix);
    return {std::make_shared<OrvellaHostShell>(), std::make_shared<NoOpAnalyticsSink>(),
            std::make_shared<ShellSettingsProvider>()};
}

} // namespace orvella::EngineHost
