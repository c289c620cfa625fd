#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "Platform/Clock.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>

namespace engine {

// The inputs the review-request rule is evaluated on.
struct ReviewPromptContext {
    int completedSessions = 0;
    bool isDelightMoment = false;
    int promptsShownLifetime = 0;
    std::optional<platform::TimePoint> lastPromptDate;
    platform::TimePoint now;

    bool shouldPrompt(int minSessions, int maxPrompts, double minDaysBetween) const;
};

// Asks the host to show a rating request, rarely: after three slideshows of a minute or more,
// at most three times ever, at least 90 days apart, and only at a moment of delight.
class ReviewPromptManager {
public:
    static constexpr double minimumSessionSeconds = 60;
    static constexpr int minimumCompletedSessions = 3;
    static constexpr int maximumPrompts = 3;
    static constexpr double minimumDaysBetweenPrompts = 90;
    static constexpr double requestDelay = 1.5;

    static constexpr const char* completedSessionsKey = "reviewPrompt.completedSessions";
    static constexpr const char* promptsShownKey = "reviewPrompt.promptsShown";
    static constexpr const char* lastPromptShownKey = "reviewPrompt.lastPromptShown";

    // Counts in `userDefaults`, reads the time and waits on `scheduler`, and reports each
    // request to `analytics` before `requestReviewAction` shows it. The program's start-up makes
    // one, whose request is only logged: no host shows one.
    ReviewPromptManager(std::shared_ptr<platform::KeyValueStore> userDefaults,
                        std::shared_ptr<platform::Scheduler> scheduler, std::shared_ptr<AnalyticsSink> analytics,
                        std::function<void()> requestReviewAction);

    int completedSessions() const;
    int promptsShown() const;
    // Nothing when never shown (absent, or not above zero).
    std::optional<platform::TimePoint> lastPromptShown() const;

    void recordCompletedSession();
    // Records the request before it is shown, then shows it requestDelay seconds later.
    void maybeRequestReview(bool isDelightMoment);
    void reset();

private:
    platform::KeyValueStore& store() const;
    int storedCount(const char* key) const;

    std::shared_ptr<platform::KeyValueStore> m_userDefaults;
    std::shared_ptr<platform::Scheduler> m_scheduler;
    std::shared_ptr<AnalyticsSink> m_analytics;
    std::function<void()> m_requestReviewAction;
    std::unique_ptr<platform::Timer> m_pendingRequest;
};

} // namespace engine
