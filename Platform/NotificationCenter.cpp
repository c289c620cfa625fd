/*
 * Stores handlers in a map under rising ids and gives each observer a token holding its id and a
 * weak pointer back to the center. A post works from a snapshot taken in id order, so handlers run
 * in the order they were registered. Resetting the token erases the entry.
 */
#include "Platform/NotificationCenter.h"

#include <vector>

namespace platform {

NotificationCenter::Observation::~Observation() { reset(); }

void NotificationCenter::Observation::reset()
{
    // m_self dies with the center, so a token that outlives it has nothing to remove.
    if (auto center = m_center.lock(); center && m_id != 0)
        (*center)->remove(m_id);
    m_center.reset();
    m_id = 0;
}

NotificationCenter::NotificationCenter() : m_self(std::make_shared<NotificationCenter*>(this)) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Observation NotificationCenter::observe(const std::string& name, Handler handler)
{
    const std::uint64_t id = m_nextId++;
    m_entries[id] = Entry{name, std::make_shared<Handler>(std::move(handler))};
    return Observation(m_self, id);
}

void NotificationCenter::post(const std::string& name, const UserInfo& userInfo)
{
    // Handlers may add or remove observations while we deliver.
    std::vector<std::pair<std::uint64_t, std::weak_ptr<Handler>>> targets;
    for (const auto& [id, entry] : m_entries) {
        if (entry.name == name)
            targets.emplace_back(id, entry.handler);
    }
    for (const auto& [id, weakHandler] : targets) {
        if (m_entries.count(id) == 0)
            continue;
        // The lock keeps a handler alive even if it ends its own observation while running.
        if (auto handler = weakHandler.lock())
            (*handler)(userInfo);
    }
}

void NotificationCenter::remove(std::uint64_t id) { m_entries.erase(id); }

NotificationCenter& NotificationCenter::shared()
{
    static auto* center = new NotificationCenter; // never destroyed: threads may post until exit
    return *center;
}

} // namespace platform
