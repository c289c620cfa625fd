#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/SettingsProviding.h"

#include <memory>

namespace engine {

// The three process-wide slots through which a host program reaches the engine. Each starts
// with an inert default so the engine works before, or without, any host configuration.
// Readers get a shared reference, so a slot replaced meanwhile cannot pull it from under them.
class EngineServices {
public:
    EngineServices() = delete;

    static std::shared_ptr<AnalyticsSink> analytics();
    static void setAnalytics(std::shared_ptr<AnalyticsSink> sink);
    static std::shared_ptr<SettingsProviding> settings();
    static void setSettings(std::shared_ptr<SettingsProviding> settings);
    static std::shared_ptr<HostShell> hostShell();
    static void setHostShell(std::shared_ptr<HostShell> hostShell);

    // Each argument given replaces its slot; nullptr leaves the slot as it is.
    static void configure(std::shared_ptr<AnalyticsSink> analytics, std::shared_ptr<SettingsProviding> settings,
                          std::shared_ptr<HostShell> hostShell);
    // Puts the inert defaults back.
    static void reset();
};

} // namespace engine
