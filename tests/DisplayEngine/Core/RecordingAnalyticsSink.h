#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"

#include <string>
#include <utility>
#include <vector>

namespace core_testing {

// Keeps every event reported to it, in order.
struct RecordingAnalyticsSink final : engine::AnalyticsSink {
    void track(const std::string& event, const nlohmann::json& properties) override
    {
        events.emplace_back(event, properties);
    }
    void trackProperties(const nlohmann::json&) override {}

    std::vector<std::pair<std::string, nlohmann::json>> events;
};

} // namespace core_testing
