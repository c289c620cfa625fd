#include "Platform/Scheduler.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
std::shared_ptr<Scheduler>& currentScheduler()
{
    static std::shared_ptr<Scheduler> scheduler = std::make_shared<QtScheduler>();
    return scheduler;
}

int toMilliseconds(Seconds delay)
{
    const double ms = std::ceil(std::max(0.0, delay.count()) * 1000.0);
    return static_cast<int>(std::min(ms, 2'000'000'000.0));
}

class QtTimerHandle final : public Timer {
public:
    QtTimerHandle(Seconds delay, Repeat repeat, Scheduler::Callback callback)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(repeat == Repeat::once);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(toMilliseconds(delay));
    }
    ~QtTimerHandle() override { delete m_timer; }
    void cancel() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }

private:
    QTimer* m_timer;
};
} // namespace

Scheduler& Scheduler::current() { return *currentScheduler(); }

std::shared_ptr<Scheduler> Scheduler::currentShared() { return currentScheduler(); }

void Scheduler::setCurrent(std::shared_ptr<Scheduler> scheduler)
{
    currentScheduler() = scheduler ? std::move(scheduler) : std::make_shared<QtScheduler>();
}

std::unique_ptr<Timer> QtScheduler::schedule(Seconds delay, Repeat repeat, Callback callback)
{
    return std::make_unique<QtTimerHandle>(delay, repeat, std::move(callback));
}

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
        if (it->second.due <= limit && (best == m_entries->end() || it->second.due < best->second.due))
            best = it;
    }
    if (best == m_entries->end())
        return false;
    const std::uint64_t id = best->first;
    Entry& entry = best->second;
    moveTo(entry.due);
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

std::size_t FakeScheduler::pendingCount() const { return m_entries->size(); }

} // namespace platform
