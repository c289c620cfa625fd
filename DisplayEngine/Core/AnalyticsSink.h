#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace engine {

// Where the engine reports analytics events; the properties are a JSON object.
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void track(const std::string& event, const nlohmann::json& properties) = 0;
    // Properties without an event name (the manager's return to a selection); every
    // shipped sink ignores them.
    virtual void trackProperties(const nlohmann::json& properties) = 0;
};

class NullAnalyticsSink final : public AnalyticsSink {
public:
    void track(const std::string&, const nlohmann::json&) override {}
    void trackProperties(const nlohmann::json&) override {}
};

} // namespace engine
