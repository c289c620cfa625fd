#pragma once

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

    // A null store means the program's standard store at the time of each use.
    ReviewPromptManager(std::shared_ptr<platform::KeyValueStore> userDefaults,
                        std::function<platform::TimePoint()> now, std::function<void()> requestReviewAction);

    // The standard store, the process clock and a request that is only logged: no host
    // shows one.
    static ReviewPromptManager& shared();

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
    std::function<platform::TimePoint()> m_now;
    std::function<void()> m_requestReviewAction;
    std::unique_ptr<platform::Timer> m_pendingRequest;
};

} // namespace engine
