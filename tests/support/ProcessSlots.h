#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/SettingsProviding.h"

#include <memory>
#include <mutex>

namespace testing_support {

// The host, analytics and settings a test program's shared helpers (`processPlaybackServices`,
// `processViewServices`, ...) hand the engine: inert until a test fills one, and put back by
// `reset`. The programs hand their own to `EngineProcess::start`; nothing of ours reads these.
class ProcessSlots {
public:
    ProcessSlots() = delete;

    static std::shared_ptr<engine::AnalyticsSink> analytics() { return read(&Slots::analytics); }
    static void setAnalytics(std::shared_ptr<engine::AnalyticsSink> sink) { write(&Slots::analytics, std::move(sink)); }
    static std::shared_ptr<engine::SettingsProviding> settings() { return read(&Slots::settings); }
    static void setSettings(std::shared_ptr<engine::SettingsProviding> settings)
    {
        write(&Slots::settings, std::move(settings));
    }
    static std::shared_ptr<engine::HostShell> hostShell() { return read(&Slots::hostShell); }
    static void setHostShell(std::shared_ptr<engine::HostShell> host) { write(&Slots::hostShell, std::move(host)); }

    // Each argument given replaces its slot; nullptr leaves the slot as it is.
    static void configure(std::shared_ptr<engine::AnalyticsSink> analytics,
                          std::shared_ptr<engine::SettingsProviding> settings, std::shared_ptr<engine::HostShell> host)
    {
        setAnalytics(std::move(analytics));
        setSettings(std::move(settings));
        setHostShell(std::move(host));
    }
    // Puts the inert answers back.
    static void reset()
    {
        setAnalytics(std::make_shared<engine::NullAnalyticsSink>());
        setSettings(std::make_shared<engine::InertSettingsProvider>());
        setHostShell(std::make_shared<engine::NullHostShell>());
    }

private:
    struct Slots {
        std::mutex mutex;
        std::shared_ptr<engine::AnalyticsSink> analytics = std::make_shared<engine::NullAnalyticsSink>();
        std::shared_ptr<engine::SettingsProviding> settings = std::make_shared<engine::InertSettingsProvider>();
        std::shared_ptr<engine::HostShell> hostShell = std::make_shared<engine::NullHostShell>();
    };

    static Slots& held()
    {
        // Never destroyed: a worker still running as a test program ends may read one.
        static auto* value = new Slots;
        return *value;
    }

    template <typename T>
    static std::shared_ptr<T> read(std::shared_ptr<T> Slots::*slot)
    {
        auto& all = held();
        std::lock_guard lock(all.mutex);
        return all.*slot;
    }

    template <typename T>
    static void write(std::shared_ptr<T> Slots::*slot, std::shared_ptr<T> value)
    {
        if (!value)
            return;
        auto& all = held();
        std::lock_guard lock(all.mutex);
        all.*slot = std::move(value);
    }
};

} // namespace testing_support
