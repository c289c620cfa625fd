/*
 * Spreads the repeating timers of one scheduler and interval over that interval, so that they do
 * not all fire together. `start` asks `delayFor` for a place, records it in `m_running` and wraps
 * the scheduler's timer in a `Heartbeat`; cancelling or destroying that handle drops the record
 * and frees the place. Each handle keeps a reference to the object that made it, so that object
 * has to outlive its handles.
 */
#include "DisplayEngine/Collage/CollageHeartbeats.h"

#include <algorithm>
#include <cmath>

namespace engine {

class CollageHeartbeats::Heartbeat final : public platform::Timer {
public:
    Heartbeat(CollageHeartbeats& owner, std::uint64_t id, std::unique_ptr<platform::Timer> beat)
        : m_owner(owner), m_id(id), m_beat(std::move(beat))
    {
    }
    ~Heartbeat() override { cancel(); }
    void cancel() override
    {
        m_beat.reset();
        // The destructor cancels as well, so the flag keeps the record from being forgotten a
        // second time after an explicit cancel.
        if (!m_cancelled)
            m_owner.forget(m_id);
        m_cancelled = true;
    }
    bool isActive() const override { return !m_cancelled; }

private:
    CollageHeartbeats& m_owner;
    const std::uint64_t m_id;
    std::unique_ptr<platform::Timer> m_beat;
    bool m_cancelled = false;
};

double CollageHeartbeats::delayFor(const platform::Scheduler& scheduler, double interval, double spacing) const
{
    // The negated comparisons also catch a NaN, which would otherwise reach the divisions below.
    if (!(interval > 0) || !(spacing > 0))
        return 0;
    const platform::MonotonicTime now = scheduler.monotonicClock().now();
    // Where each running heartbeat beats next, as seconds from now within one interval.
    std::vector<double> beats;
    for (const Running& running : m_running) {
        if (running.scheduler != &scheduler || running.interval != interval)
            continue;
        const double since = std::chrono::duration<double>(running.origin - now).count();
        // Rounding down, not towards zero, brings origins in the past into the interval too: 7 s
        // ago with an interval of 3 s gives -7 + 3 * 3 = 2 s from now.
        beats.push_back(since - std::floor(since / interval) * interval);
    }
    if (beats.empty())
        return 0;
    // The places are on the grid of the oldest running one; all the others took theirs on it.
    const int places = std::max(1, static_cast<int>(std::floor(interval / spacing + 1e-6)));
    // An interval of 1 s and a spacing of 0.3 s give 3 places a third of a second apart, so the
    // step is never narrowed to fit in one more.
    const double step = interval / places;
    double best = 0;
    std::size_t fewest = beats.size() + 1;
    for (int place = 0; place < places; ++place) {
        const double at = std::fmod(beats.front() + step * place, interval);
        const auto taken = static_cast<std::size_t>(std::count_if(beats.begin(), beats.end(), [&](double beat) {
            // Distance is measured around the interval: with 3 s, beats at 0.1 s and 2.9 s are 0.2
            // s apart, not 2.8 s.
            const double distance = std::fmod(std::abs(at - beat), interval);
            return std::min(distance, interval - distance) < step / 2;
        }));
        // The least taken place, and of those the soonest.
        if (taken < fewest || (taken == fewest && at < best)) {
            fewest = taken;
            best = at;
        }
    }
    return best;
}

std::unique_ptr<platform::Timer> CollageHeartbeats::start(platform::Scheduler& scheduler, double interval,
                                                          double spacing, std::function<void()> beat, FirstBeat first)
{
    const double delay = delayFor(scheduler, interval, spacing);
    const std::uint64_t id = m_nextId++;
    // The record holds the place, not the first beat. The two differ by whole intervals at most,
    // which `delayFor` takes out again.
    m_running.push_back({id, &scheduler,
                         scheduler.monotonicClock().now()
                             + std::chrono::duration_cast<platform::MonotonicTime::duration>(platform::Seconds(delay)),
                         interval});
    // A place a thousandth of a millisecond away is now.
    const double firstBeat = first == FirstBeat::atItsPlace && delay > 1e-6 ? delay : delay + interval;
    return std::make_unique<Heartbeat>(
        *this, id,
        scheduler.scheduleRepeating(platform::Seconds(firstBeat), platform::Seconds(interval), std::move(beat)));
}

void CollageHeartbeats::forget(std::uint64_t id)
{
    std::erase_if(m_running, [id](const Running& running) { return running.id == id; });
}

} // namespace engine
