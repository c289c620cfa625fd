#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/ReviewPromptManager.h"
#include "Platform/Scheduler.h"
#include "support/InstalledPreferences.h"

#include <memory>

namespace testing_support {

// The review prompts the view models of a test program share, kept until the process ends as a
// program's are. A program's count in its preferences and wait on its scheduler; these count in
// the preferences, wait on the scheduler and report to the sink that the running test has put in
// place, as each test puts its own.
inline engine::ReviewPromptManager& processReviewPrompts()
{
    struct InstalledScheduler final : platform::Scheduler {
        std::unique_ptr<platform::Timer> schedule(platform::Seconds delay, platform::Repeat repeat,
                                                  Callback callback) override
        {
            return platform::Scheduler::current().schedule(delay, repeat, std::move(callback));
        }
        std::unique_ptr<platform::Timer> scheduleRepeating(platform::Seconds first, platform::Seconds interval,
                                                           Callback callback) override
        {
            return platform::Scheduler::current().scheduleRepeating(first, interval, std::move(callback));
        }
        const platform::Clock& clock() const override { return platform::Scheduler::current().clock(); }
        const platform::MonotonicClock& monotonicClock() const override
        {
            return platform::Scheduler::current().monotonicClock();
        }
    };
    struct InstalledAnalytics final : engine::AnalyticsSink {
        void track(const std::string& event, const nlohmann::json& properties) override
        {
            testing_support::ProcessSlots::analytics()->track(event, properties);
        }
        void trackProperties(const nlohmann::json& properties) override
        {
            testing_support::ProcessSlots::analytics()->trackProperties(properties);
        }
    };
    static auto* prompts =
        new engine::ReviewPromptManager(std::make_shared<InstalledPreferences>(), std::make_shared<InstalledScheduler>(),
                                        std::make_shared<InstalledAnalytics>(), [] {});
    return *prompts;
}

} // namespace testing_support
