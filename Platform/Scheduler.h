#pragma once

#include "Platform/Clock.h"
#include "Platform/MonotonicClock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace platform {

// A scheduled callback. Destroying the handle cancels it, so a timer held as a member
// can never fire after its owner is gone.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

enum class Repeat { once, repeating };

// Creates timers on the main thread's event loop; tests step a fake one instead of sleeping.
class Scheduler {
public:
    using Callback = std::function<void()>;
    virtual ~Scheduler() = default;
    virtual std::unique_ptr<Timer> schedule(Seconds delay, Repeat repeat, Callback callback) = 0;
    // Calls `callback` `first` from now, then every `interval` on the grid that call starts: a
    // call that comes late moves none after it. Nothing is allocated for a call.
    virtual std::unique_ptr<Timer> scheduleRepeating(Seconds first, Seconds interval, Callback callback) = 0;
    // The wall clock, for dates.
    virtual const Clock& clock() const = 0;
    // The clock timers run on, for animations, cooldowns and elapsed times.
    virtual const MonotonicClock& monotonicClock() const = 0;

    static Scheduler& current();
    // The same, held: what keeps it is not left dangling when a test puts another in place.
    static std::shared_ptr<Scheduler> currentShared();
    // Now on the current scheduler's monotonic clock.
    static MonotonicTime monotonicNow() { return current().monotonicClock().now(); }
    static void setCurrent(std::shared_ptr<Scheduler> scheduler);
};

// The next tick of a repeating timer that keeps to the grid of its interval from its tick 0, and
// the whole milliseconds to wait for it from `elapsed` since that tick (less than 0 before it,
// with a last tick of -1): an interval that is no
// whole number of milliseconds (a frame at 60 a second) is kept on average, 17, 17 and 16 ms,
// where waiting it rounded up each time would lose a frame a second; a tick come late skips the
// ticks it missed instead of making them up at once.
struct PacedTick {
    std::int64_t tick = 0;
    int waitMilliseconds = 0;
};
PacedTick nextPacedTick(Seconds interval, Seconds elapsed, std::int64_t lastTick);

// QTimer-backed; must be used on a thread with a Qt event loop.
class QtScheduler final : public Scheduler {
public:
    std::unique_ptr<Timer> schedule(Seconds delay, Repeat repeat, Callback callback) override;
    std::unique_ptr<Timer> scheduleRepeating(Seconds first, Seconds interval, Callback callback) override;
    const Clock& clock() const override { return Clock::current(); }
    const MonotonicClock& monotonicClock() const override { return MonotonicClock::current(); }
};

// Runs timers only when the test advances time. Callbacks run in due order; timers
// scheduled by a callback are honoured within the same advance. Timers are due on the
// monotonic clock; the wall clock moves along with it, and setting the wall clock (a change
// of the system time) leaves every timer as it was.
class FakeScheduler final : public Scheduler {
public:
    FakeScheduler();
    explicit FakeScheduler(std::shared_ptr<FakeClock> clock);
    ~FakeScheduler() override;

    std::unique_ptr<Timer> schedule(Seconds delay, Repeat repeat, Callback callback) override;
    std::unique_ptr<Timer> scheduleRepeating(Seconds first, Seconds interval, Callback callback) override;
    const Clock& clock() const override { return *m_clock; }
    const MonotonicClock& monotonicClock() const override { return *m_monotonicClock; }
    FakeClock& fakeClock() { return *m_clock; }
    std::shared_ptr<FakeClock> sharedClock() const { return m_clock; }
    FakeMonotonicClock& fakeMonotonicClock() { return *m_monotonicClock; }
    std::shared_ptr<FakeMonotonicClock> sharedMonotonicClock() const { return m_monotonicClock; }

    void advance(Seconds by);
    // Fires everything due now (zero-delay tasks included) without moving time.
    void runDue();
    std::size_t pendingCount() const;

private:
    struct Entry {
        MonotonicTime due;
        Seconds interval;
        Repeat repeat;
        std::shared_ptr<Callback> callback;
    };
    class FakeTimer;
    friend class FakeTimer;

    bool fireNext(MonotonicTime limit);
    // Moves both clocks forward to `time`.
    void moveTo(MonotonicTime time);

    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeMonotonicClock> m_monotonicClock = std::make_shared<FakeMonotonicClock>();
    std::shared_ptr<std::map<std::uint64_t, Entry>> m_entries;
    std::uint64_t m_nextId = 1;
};

} // namespace platform
