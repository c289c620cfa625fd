/*
 * Lets a test look back at the analytics events reported during its run, either through the whole
 * list or by name.
 */
#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"

#include <string>
#include <vector>

namespace testing_support {

struct TrackedEvent {
    std::string name;
    nlohmann::json properties;
};

// Keeps every event reported to it, in order.
class RecordingAnalyticsSink final : public engine::AnalyticsSink {
public:
    void track(const std::string& event, const nlohmann::json& properties) override
    {
        // Name and properties are copied, so the caller may change its own afterwards.
        events.push_back({event, properties});
    }
    void trackProperties(const nlohmann::json&) override {}

    // Gives copies in the order reported, and an empty list when nothing matches.
    std::vector<TrackedEvent> named(const std::string& name) const
    {
        std::vector<TrackedEvent> found;
        for (const auto& event : events) {
            if (event.name == name)
                found.push_back(event);
        }
        return found;
    }

    std::vector<TrackedEvent> events;
};

} // namespace testing_support
