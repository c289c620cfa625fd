#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/SettingsProviding.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"

#include <memory>
#include <string>

namespace engine {

class ReviewPromptManager;
class UndecodableMedia;

// What a slideshow's view model and its layers use besides their items and settings, handed
// down by whoever makes them (the manager, from what the program's start-up gave it; tests and
// benchmarks make their own), so that no view model reaches for a process-wide object.
// Everything referred to outlives the view model.
struct PlaybackServices {
    // The slide and control timers, the transitions' steps and every clock the model reads.
    platform::Scheduler& scheduler;
    // Kiosk mode, the count shown in place of the list's and a cloud item's real name.
    std::shared_ptr<HostShell> host;
    // The random sort, a random transition style and each drift's direction.
    UniformRandom random;
    // Items that failed to decode, left out of every slideshow.
    UndecodableMedia& undecodable;
    ReviewPromptManager& reviewPrompts;
    // What keeps the display awake while the slideshow plays, and the reason it gives.
    platform::DisplaySleepInhibitor& displaySleep;
    std::string displaySleepReason;
    // The full-screen command it posts and the preview settings' changes it follows.
    platform::NotificationCenter& notifications;
    std::shared_ptr<AnalyticsSink> analytics;
    std::shared_ptr<SettingsProviding> preferences;
    // The program's preferences, where the manager keeps the settings of every slideshow together.
    std::shared_ptr<platform::KeyValueStore> store;
};

} // namespace engine
