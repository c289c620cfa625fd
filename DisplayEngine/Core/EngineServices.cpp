/*
 * Keeps one shared instance of each host service behind a single mutex. The public getters and
 * setters all go through the two templates read and write, which take a pointer to the slot's
 * member, so the locking lives in one place.
 */
#include "DisplayEngine/Core/EngineServices.h"

#include <mutex>

namespace engine {

namespace {
// The mutex guards the three pointers, not the objects behind them. No slot is ever null: each
// starts with a default and write ignores null, so callers need not check.
struct ServiceSlots {
    std::mutex mutex;
    std::shared_ptr<AnalyticsSink> analytics = std::make_shared<NullAnalyticsSink>();
    std::shared_ptr<SettingsProviding> settings = std::make_shared<InertSettingsProvider>();
    std::shared_ptr<HostShell> hostShell = std::make_shared<NullHostShell>();
};

ServiceSlots& serviceSlots()
{
    // Never destroyed: what a worker still running at exit reads must not be gone.
    static auto* value = new ServiceSlots;
    return *value;
}

template <typename T>
std::shared_ptr<T> read(std::shared_ptr<T> ServiceSlots::*slot)
{
    auto& all = serviceSlots();
    std::lock_guard lock(all.mutex);
    // The copy is made while the lock is held, so the caller owns a reference before another
    // thread can replace the slot.
    return all.*slot;
}

template <typename T>
void write(std::shared_ptr<T> ServiceSlots::*slot, std::shared_ptr<T> value)
{
    if (!value)
        return;
    auto& all = serviceSlots();
    std::lock_guard lock(all.mutex);
    all.*slot = std::move(value);
}
} // namespace

std::shared_ptr<AnalyticsSink> EngineServices::analytics() { return read(&ServiceSlots::analytics); }
void EngineServices::setAnalytics(std::shared_ptr<AnalyticsSink> sink) { write(&ServiceSlots::analytics, std::move(sink)); }

std::shared_ptr<SettingsProviding> EngineServices::settings() { return read(&ServiceSlots::settings); }
void EngineServices::setSettings(std::shared_ptr<SettingsProviding> settings)
{
    write(&ServiceSlots::settings, std::move(settings));
}

std::shared_ptr<HostShell> EngineServices::hostShell() { return read(&ServiceSlots::hostShell); }
void EngineServices::setHostShell(std::shared_ptr<HostShell> hostShell)
{
    write(&ServiceSlots::hostShell, std::move(hostShell));
}

// The slots are replaced one after another under separate locks, so a concurrent reader may see
// the new analytics beside the old settings.
void EngineServices::configure(std::shared_ptr<AnalyticsSink> analytics, std::shared_ptr<SettingsProviding> settings,
                               std::shared_ptr<HostShell> hostShell)
{
    setAnalytics(std::move(analytics));
    setSettings(std::move(settings));
    setHostShell(std::move(hostShell));
}

void EngineServices::reset()
{
    // Passing nullptr would leave the slot unchanged, so new default objects are made.
    setAnalytics(std::make_shared<NullAnalyticsSink>());
    setSettings(std::make_shared<InertSettingsProvider>());
    setHostShell(std::make_shared<NullHostShell>());
}

} // namespace engine
