/*
 * Tests when a review prompt may appear, first with the bare rule in ReviewPromptContext, then
 * with ReviewPromptManager on a fake time, an in-memory store and a recording sink. Completed
 * sessions are counted in the store. A qualifying call writes the new prompt count and date and
 * reports an event at once, while the request callback runs only after a delay. A test therefore
 * has to advance the fake time before it looks at the number of requests.
 */
#include "DisplayEngine/Core/ReviewPromptManager.h"
#include "support/TestSupport.h"
#include "support/RecordingAnalyticsSink.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace std::chrono_literals;

namespace {

constexpr auto day = std::chrono::hours(24);

TEST(ReviewPromptContextTest, RuleNeedsEveryCondition)
{
    const platform::TimePoint now = platform::TimePoint{} + 1000 * day;
    // Each refused row breaks one condition and meets the others, so a failure points at that
    // condition. The limits are tested at their edges: 3 sessions pass and 2 do not, 2 earlier
    // prompts pass and 3 do not, and a gap of exactly 90 days passes while 89 days and 23 hours
    // does not.
    const struct {
        const char* name;
        ReviewPromptContext context;
        bool prompts;
    } cases[] = {
        {"first time", {3, true, 0, std::nullopt, now}, true},
        {"not a delight", {3, false, 0, std::nullopt, now}, false},
        {"two sessions", {2, true, 0, std::nullopt, now}, false},
        {"three prompts made", {10, true, 3, std::nullopt, now}, false},
        {"89.9 days ago", {3, true, 1, now - 90 * day + 1h, now}, false},
        {"exactly 90 days ago", {3, true, 1, now - 90 * day, now}, true},
        {"long ago, third prompt", {3, true, 2, now - 400 * day, now}, true},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.context.shouldPrompt(3, 3, 90), testCase.prompts) << testCase.name;
}

class ReviewPromptManagerTest : public ::testing::Test {
protected:
    void completeSessions(int count)
    {
        for (int session = 0; session < count; ++session)
            manager.recordCompletedSession();
    }
    // Dereferences without a check, so it may be called only after a prompt has been recorded.
    double storedLastPrompt() const { return *store->doubleValue(ReviewPromptManager::lastPromptShownKey); }

    testing_support::FakeTime time;
    std::shared_ptr<platform::InMemoryKeyValueStore> store = std::make_shared<platform::InMemoryKeyValueStore>();
    std::shared_ptr<testing_support::RecordingAnalyticsSink> sink = std::make_shared<testing_support::RecordingAnalyticsSink>();
    int requests = 0;
    // Declared last because it is built from the store, time and sink above it, and its callback
    // writes to requests. It is also destroyed first, while these still exist.
    ReviewPromptManager manager{store, time.shared(), sink, [this] { ++requests; }};
};

TEST_F(ReviewPromptManagerTest, QualifyingMomentRecordsThenRequestsAfterTheDelay)
{
    completeSessions(3);
    manager.maybeRequestReview(true);
    EXPECT_EQ(store->integerValue("reviewPrompt.promptsShown"), 1);
    EXPECT_DOUBLE_EQ(storedLastPrompt(),
                     std::chrono::duration<double>(time.clock().now().time_since_epoch()).count());
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0].name, "review_prompt_shown");
    EXPECT_EQ(sink->events[0].properties, (nlohmann::json{{"completed_sessions", 3}, {"prompts_shown_lifetime", 1}}));

    // 1.4 seconds is still too early and 1.5 is enough, which pins the delay from both sides.
    time.advance(1.4);
    EXPECT_EQ(requests, 0);
    time.advance(0.1);
    EXPECT_EQ(requests, 1);
}

TEST_F(ReviewPromptManagerTest, AtMostThreeRequestsNinetyDaysApart)
{
    completeSessions(3);
    manager.maybeRequestReview(true);
    // Refused although the first request has not run yet, because the prompt's date was recorded
    // at the first call.
    manager.maybeRequestReview(true); // same day
    time.advance(10);
    EXPECT_EQ(requests, 1);
    // Rounds one and two make prompts two and three; rounds three and four keep the 90-day gap but
    // meet the lifetime limit of three.
    for (int round = 0; round < 4; ++round) {
        time.clock().advance(platform::Seconds(90 * 86400));
        manager.maybeRequestReview(true);
        time.advance(2);
    }
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(manager.promptsShown(), 3);
}

TEST_F(ReviewPromptManagerTest, NoDelightOrTooFewSessionsWritesNothing)
{
    completeSessions(3);
    manager.maybeRequestReview(false);
    completeSessions(0);
    EXPECT_FALSE(store->value("reviewPrompt.promptsShown").has_value());
    EXPECT_FALSE(store->value("reviewPrompt.lastPromptShown").has_value());
    // Clears the three sessions counted above. Without it the next two would make five, and the
    // prompt would qualify.
    manager.reset();
    completeSessions(2);
    manager.maybeRequestReview(true);
    time.advance(5);
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(sink->events.empty());
}

TEST_F(ReviewPromptManagerTest, StoredValuesReadAsTheTableSays)
{
    EXPECT_EQ(manager.completedSessions(), 0);
    EXPECT_FALSE(manager.lastPromptShown().has_value());
    // Zero and negative dates read as no prompt at all; 86400 seconds reads as one day after the
    // epoch.
    store->setValue("reviewPrompt.lastPromptShown", 0.0);
    EXPECT_FALSE(manager.lastPromptShown().has_value());
    store->setValue("reviewPrompt.lastPromptShown", -5.0);
    EXPECT_FALSE(manager.lastPromptShown().has_value());
    store->setValue("reviewPrompt.lastPromptShown", 86400.0);
    EXPECT_EQ(manager.lastPromptShown(), platform::TimePoint{} + day);
    completeSessions(2);
    EXPECT_EQ(store->value("reviewPrompt.completedSessions"), nlohmann::json(2));
    manager.reset();
    EXPECT_FALSE(store->value("reviewPrompt.completedSessions").has_value());
    EXPECT_FALSE(store->value("reviewPrompt.lastPromptShown").has_value());
}

TEST_F(ReviewPromptManagerTest, APendingRequestDiesWithItsManager)
{
    int orphanRequests = 0;
    {
        ReviewPromptManager shortLived(store, time.shared(), sink, [&] { ++orphanRequests; });
        // These sessions are counted through the fixture's manager, so shortLived can qualify only
        // through the store they share.
        completeSessions(3);
        shortLived.maybeRequestReview(true);
    }
    time.advance(5);
    EXPECT_EQ(orphanRequests, 0);
}

} // namespace
