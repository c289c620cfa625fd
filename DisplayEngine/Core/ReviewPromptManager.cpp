/*
 * Decides when a rating request is due and keeps the counts behind that decision in the key-value
 * store. Each check reads the stored counts and date afresh into a context, and the rule itself
 * works on that context alone. When it agrees, the new count and date are stored, the event is
 * tracked and the host's action is scheduled.
 */
#include "DisplayEngine/Core/ReviewPromptManager.h"


#include <algorithm>
#include <climits>
#include <cmath>

namespace engine {

namespace {
constexpr double secondsPerDay = 86400;

double secondsSince1970(platform::TimePoint time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}
} // namespace

bool ReviewPromptContext::shouldPrompt(int minSessions, int maxPrompts, double minDaysBetween) const
{
    // With the limits 3, 3 and 90, two completed sessions or three earlier prompts are enough to
    // refuse.
    if (!isDelightMoment || completedSessions < minSessions || promptsShownLifetime >= maxPrompts)
        return false;
    if (!lastPromptDate)
        return true;
    // Fractions of a day count: 89.5 days is still too soon. A last prompt dated after now gives a
    // negative number and also refuses.
    const double days = std::chrono::duration<double>(now - *lastPromptDate).count() / secondsPerDay;
    return days >= minDaysBetween;
}

ReviewPromptManager::ReviewPromptManager(std::shared_ptr<platform::KeyValueStore> userDefaults,
                                         std::shared_ptr<platform::Scheduler> scheduler,
                                         std::shared_ptr<AnalyticsSink> analytics,
                                         std::function<void()> requestReviewAction)
    : m_userDefaults(std::move(userDefaults))
    , m_scheduler(std::move(scheduler))
    , m_analytics(std::move(analytics))
    , m_requestReviewAction(std::move(requestReviewAction))
{
}

platform::KeyValueStore& ReviewPromptManager::store() const
{
    return *m_userDefaults;
}

int ReviewPromptManager::storedCount(const char* key) const
{
    const auto value = store().integerValue(key).value_or(0);
    // A missing value counts as 0, and one outside the range of int is pinned to the nearest limit
    // instead of being changed by the cast.
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

int ReviewPromptManager::completedSessions() const { return storedCount(completedSessionsKey); }

int ReviewPromptManager::promptsShown() const { return storedCount(promptsShownKey); }

std::optional<platform::TimePoint> ReviewPromptManager::lastPromptShown() const
{
    const auto seconds = store().doubleValue(lastPromptShownKey);
    // Written as a negated comparison so that NaN is refused too; infinity passes it and is caught
    // by the last test.
    if (!seconds || !(*seconds > 0) || !std::isfinite(*seconds))
        return std::nullopt;
    // Counts from the same epoch that secondsSince1970 measures from, so both must change
    // together.
    return platform::TimePoint{} + platform::toDuration(platform::Seconds(*seconds));
}

void ReviewPromptManager::recordCompletedSession()
{
    store().setValue(completedSessionsKey, completedSessions() + 1);
}

void ReviewPromptManager::maybeRequestReview(bool isDelightMoment)
{
    const platform::TimePoint now = m_scheduler->clock().now();
    const ReviewPromptContext context{completedSessions(), isDelightMoment, promptsShown(), lastPromptShown(), now};
    if (!context.shouldPrompt(minimumCompletedSessions, maximumPrompts, minimumDaysBetweenPrompts))
        return;

    // Counted before it shows, so a request the host fails to show still counts.
    store().setValue(promptsShownKey, context.promptsShownLifetime + 1);
    store().setValue(lastPromptShownKey, secondsSince1970(now));
    m_analytics->track("review_prompt_shown", {{"completed_sessions", context.completedSessions},
                                               {"prompts_shown_lifetime", context.promptsShownLifetime + 1}});
    m_pendingRequest = m_scheduler->schedule(platform::Seconds(requestDelay), platform::Repeat::once, [this] {
        // The action may be empty; the request has been counted and tracked all the same.
        if (m_requestReviewAction)
            m_requestReviewAction();
    });
}

// Removed keys read back as 0 and as never shown, so three new sessions are needed before the next
// request.
void ReviewPromptManager::reset()
{
    store().removeValue(completedSessionsKey);
    store().removeValue(promptsShownKey);
    store().removeValue(lastPromptShownKey);
}

} // namespace engine
