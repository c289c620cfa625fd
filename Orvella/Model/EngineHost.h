#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/SettingsProviding.h"
#include "Orvella/Model/Branding/BrandProfile.h"

#include <memory>
#include <string>

namespace orvella {

// The main program keeps no analytics: every event is dropped.
class NoOpAnalyticsSink final : public engine::AnalyticsSink {
public:
    void track(const std::string&, const nlohmann::json&) override {}
    void trackProperties(const nlohmann::json&) override {}
};

// Both one-time cards count as seen, so none ever shows in front of mourners; nothing else.
class ShellSettingsProvider final : public engine::SettingsProviding {};

// The engine's inert answers, in kiosk mode: no accessories, no trash, no cloud items.
class OrvellaHostShell final : public engine::HostShell {
public:
    bool isKioskMode() const override { return true; }
};

namespace EngineHost {
inline constexpr const char* powerAssertionSuffix = " is showing photos";

// What the main program answers the engine, which its start-up hands to the engine's process.
struct Answers {
    std::shared_ptr<engine::HostShell> host;
    std::shared_ptr<engine::AnalyticsSink> analytics;
    std::shared_ptr<engine::SettingsProviding> preferences;
    // The profile's storage folder among the locations the start-up chose.
    engine::EngineStorage storage;
    // Why the display is kept awake: the profile's name and `powerAssertionSuffix`.
    std::string displaySleepReason;
};

// What the main program answers the engine under `profile`, with the storage folder among
// `locations`.
Answers install(const BrandProfile& profile, const platform::StorageLocations& locations);
} // namespace EngineHost

} // namespace orvella
