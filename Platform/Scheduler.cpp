/*
 * Runs callbacks after a delay or at an interval, on Qt timers or on a fake scheduler whose time
 * moves only when told. Scheduling returns a handle that owns the timer: destroying it cancels, so
 * the caller must keep it for as long as the callback is wanted. The Qt side either lets QTimer
 * repeat or arms each tick itself, while the fake side keeps its entries in a map shared with its
 * handles and fires them in order of due time.
 */
#include "Platform/Scheduler.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

namespace {
std::shared_ptr<Scheduler>& currentScheduler()
{
    static std::shared_ptr<Scheduler> scheduler = std::make_shared<QtScheduler>();
    return scheduler;
}

// Rounds up so that a timer is not asked to fire early: 0.0151 s gives 16. The cap keeps the
// result inside an int, and a negative delay becomes 0.
int toMilliseconds(Seconds delay)
{
    const double ms = std::ceil(std::max(0.0, delay.count()) * 1000.0);
    return static_cast<int>(std::min(ms, 2'000'000'000.0));
}

// The tolerance absorbs floating-point error; 0.1 s counts as whole, 1/60 s (16.67 ms) does not.
bool isWholeMilliseconds(Seconds delay)
{
    const double ms = std::max(0.0, delay.count()) * 1000.0;
    return std::abs(ms - std::round(ms)) < 1e-6 || ms >= 2'000'000'000.0;
}

// QTimer repeats by itself when the interval is whole milliseconds and equals the first delay.
// Otherwise each tick is a single shot measured from a fixed origin, so rounding errors do not add
// up.
class QtTimerHandle final : public Timer {
public:
    QtTimerHandle(Seconds first, Seconds interval, Repeat repeat, Scheduler::Callback callback)
        : m_timer(new QTimer),
          m_paced(repeat == Repeat::repeating && (!isWholeMilliseconds(interval) || first != interval))
    {
        m_timer->setTimerType(Qt::PreciseTimer);
        if (!m_paced) {
            m_timer->setSingleShot(repeat == Repeat::once);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
            m_timer->start(toMilliseconds(first));
            return;
        }
        // Each tick arms the next one on the grid of the first.
        m_timer->setSingleShot(true);
        const auto origin = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(std::max(0.0, first.count())));
        QObject::connect(m_timer, &QTimer::timeout, m_timer,
                         [this, alive = QPointer<QTimer>(m_timer), callback = std::move(callback), interval, origin] {
                             // `this` may be gone once this returns, so the captured guard is
                             // tested before m_cancelled is read.
                             callback();
                             // The callback may have cancelled or destroyed its own timer.
                             if (alive.isNull() || m_cancelled)
                                 return;
                             arm(interval, origin);
                         });
        arm(interval, origin);
    }
    ~QtTimerHandle() override { delete m_timer; }
    void cancel() override
    {
        m_cancelled = true;
        m_timer->stop();
    }
    // A paced timer's QTimer is idle during its callback although another tick will follow, so the
    // cancel flag decides.
    bool isActive() const override { return m_paced ? !m_cancelled : m_timer->isActive(); }

private:
    void arm(Seconds interval, std::chrono::steady_clock::time_point origin)
    {
        const Seconds elapsed = std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now() - origin);
        const PacedTick next = nextPacedTick(interval, elapsed, m_tick);
        m_tick = next.tick;
        m_timer->start(next.waitMilliseconds);
    }

    QTimer* m_timer;
    const bool m_paced;
    bool m_cancelled = false;
    std::int64_t m_tick = -1;
};
} // namespace

// Picks the first grid point after both the last tick and the present. With a period of 1/60 s,
// last tick 0 and 0.060 s elapsed, three periods have passed, so tick 4 is next, at 66.67 ms, and
// the wait is 7 ms; ticks missed on the way are dropped instead of fired in a burst. Before the
// origin elapsed is negative: -0.5 s with last tick -1 gives tick 0 and 500 ms.
PacedTick nextPacedTick(Seconds interval, Seconds elapsed, std::int64_t lastTick)
{
    // The 1 ms floor also keeps a zero interval from dividing by zero.
    const double period = std::max(interval.count(), 0.001);
    const auto passed = static_cast<std::int64_t>(std::floor(elapsed.count() / period));
    const std::int64_t tick = std::max(lastTick + 1, passed + 1);
    // Never before the tick is due, to the millisecond.
    const double wait = std::ceil((double(tick) * period - elapsed.count()) * 1000.0 - 1e-6);
    return {tick, static_cast<int>(std::clamp(wait, 0.0, 2'000'000'000.0))};
}

Scheduler& Scheduler::current() { return *currentScheduler(); }

std::shared_ptr<Scheduler> Scheduler::currentShared() { return currentScheduler(); }

void Scheduler::setCurrent(std::shared_ptr<Scheduler> scheduler)
{
    // A null pointer brings back a fresh Qt scheduler, so there is one to use at all times.
    currentScheduler() = scheduler ? std::move(scheduler) : std::make_shared<QtScheduler>();
}

std::unique_ptr<Timer> QtScheduler::schedule(Seconds delay, Repeat repeat, Callback callback)
{
    // A repeating timer's first tick is an interval from now.
    return std::make_unique<QtTimerHandle>(delay, delay, repeat, std::move(callback));
}

std::unique_ptr<Timer> QtScheduler::scheduleRepeating(Seconds first, Seconds interval, Callback callback)
{
    return std::make_unique<QtTimerHandle>(first, interval, Repeat::repeating, std::move(callback));
}

// Holds the entries weakly, so a handle may outlive its scheduler. Ids are not reused, so
// cancelling after the entry is gone does nothing.
class FakeScheduler::FakeTimer final : public Timer {
public:
    FakeTimer(std::weak_ptr<std::map<std::uint64_t, Entry>> entries, std::uint64_t id)
        : m_entries(std::move(entries)), m_id(id) {}
    ~FakeTimer() override { cancel(); }
    void cancel() override
    {
        if (auto entries = m_entries.lock())
            entries->erase(m_id);
    }
    bool isActive() const override
    {
        auto entries = m_entries.lock();
        return entries && entries->count(m_id) != 0;
    }

private:
    std::weak_ptr<std::map<std::uint64_t, Entry>> m_entries;
    std::uint64_t m_id;
};

FakeScheduler::FakeScheduler() : FakeScheduler(std::make_shared<FakeClock>()) {}

FakeScheduler::FakeScheduler(std::shared_ptr<FakeClock> clock)
    : m_clock(std::move(clock)), m_entries(std::make_shared<std::map<std::uint64_t, Entry>>())
{
}

FakeScheduler::~FakeScheduler() = default;

std::unique_ptr<Timer> FakeScheduler::schedule(Seconds delay, Repeat repeat, Callback callback)
{
    const Seconds clamped{std::max(0.0, delay.count())};
    const std::uint64_t id = m_nextId++;
    (*m_entries)[id] = Entry{m_monotonicClock->now() + toDuration(clamped), clamped, repeat,
                             std::make_shared<Callback>(std::move(callback))};
    return std::make_unique<FakeTimer>(m_entries, id);
}

std::unique_ptr<Timer> FakeScheduler::scheduleRepeating(Seconds first, Seconds interval, Callback callback)
{
    const std::uint64_t id = m_nextId++;
    (*m_entries)[id] = Entry{m_monotonicClock->now() + toDuration(Seconds(std::max(0.0, first.count()))),
                             Seconds(std::max(0.0, interval.count())), Repeat::repeating,
                             std::make_shared<Callback>(std::move(callback))};
    return std::make_unique<FakeTimer>(m_entries, id);
}

// Both clocks go forward by the same step, so the wall clock keeps whatever time it was set to as
// its starting point.
void FakeScheduler::moveTo(MonotonicTime time)
{
    const auto step = time - m_monotonicClock->now();
    if (step <= step.zero())
        return;
    m_monotonicClock->moveTo(time);
    m_clock->set(m_clock->now() + std::chrono::duration_cast<TimePoint::duration>(step));
}

bool FakeScheduler::fireNext(MonotonicTime limit)
{
    auto best = m_entries->end();
    for (auto it = m_entries->begin(); it != m_entries->end(); ++it) {
        // The strict comparison over ascending ids gives a tie to the timer that was scheduled
        // first.
        if (it->second.due <= limit && (best == m_entries->end() || it->second.due < best->second.due))
            best = it;
    }
    if (best == m_entries->end())
        return false;
    const std::uint64_t id = best->first;
    Entry& entry = best->second;
    moveTo(entry.due);
    // The entry is rearmed or erased before the call, so a callback that cancels its own timer has
    // the last word; this copy keeps the function alive meanwhile.
    auto callback = entry.callback;
    if (entry.repeat == Repeat::repeating) {
        // A zero interval would spin forever; a real timer would still yield.
        entry.due += toDuration(std::max(entry.interval, Seconds(0.001)));
    } else {
        m_entries->erase(id);
    }
    (*callback)();
    return true;
}

void FakeScheduler::advance(Seconds by)
{
    // The limit is fixed before the loop, and timers added by callbacks also fire if due by then.
    // A 1 s repeat advanced by 3.5 s fires at 1, 2 and 3 s, and the clock ends at 3.5 s.
    const MonotonicTime limit = m_monotonicClock->now() + toDuration(Seconds(std::max(0.0, by.count())));
    while (fireNext(limit)) {
    }
    moveTo(limit);
}

void FakeScheduler::runDue()
{
    const MonotonicTime limit = m_monotonicClock->now();
    while (fireNext(limit)) {
    }
}

// A one-shot timer stops counting just before its callback runs; a repeating one counts until it
// is cancelled.
std::size_t FakeScheduler::pendingCount() const { return m_entries->size(); }

} // namespace platform
