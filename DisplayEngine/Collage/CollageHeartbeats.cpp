#include "DisplayEngine/Collage/CollageHeartbeats.h"

#include <algorithm>
#include <cmath>

namespace engine {

class CollageHeartbeats::Heartbeat final : public platform::Timer {
public:
    Heartbeat(CollageHeartbeats& owner, std::uint64_t id, platform::Scheduler& scheduler, double delay,
              double interval, std::function<void()> beat)
        : m_owner(owner), m_id(id)
    {
        const auto every = [this, &scheduler, interval, beat = std::move(beat)] {
            m_beat = scheduler.schedule(platform::Seconds(interval), platform::Repeat::repeating, beat);
        };
        if (delay > 0)
            m_start = scheduler.schedule(platform::Seconds(delay), platform::Repeat::once, every);
        else
            every();
    }
    ~Heartbeat() override { cancel(); }
    void cancel() override
    {
        if (m_start)
            m_start->cancel();
        m_beat.reset();
        if (!m_cancelled)
            m_owner.forget(m_id);
        m_cancelled = true;
    }
    bool isActive() const override { return !m_cancelled; }

private:
    CollageHeartbeats& m_owner;
    const std::uint64_t m_id;
    // Kept after it fired: a timer is not destroyed inside its own callback.
    std::unique_ptr<platform::Timer> m_start;
    std::unique_ptr<platform::Timer> m_beat;
    bool m_cancelled = false;
};

double CollageHeartbeats::delayFor(const platform::Scheduler& scheduler, double interval, double spacing) const
{
    if (!(interval > 0) || !(spacing > 0))
        return 0;
    const platform::MonotonicTime now = scheduler.monotonicClock().now();
    // Where each running heartbeat beats next, as seconds from now within one interval.
    std::vector<double> beats;
    for (const Running& running : m_running) {
        if (running.scheduler != &scheduler || running.interval != interval)
            continue;
        const double since = std::chrono::duration<double>(running.origin - now).count();
        beats.push_back(since - std::floor(since / interval) * interval);
    }
    const auto apart = [&](double delay) {
        return std::all_of(beats.begin(), beats.end(), [&](double beat) {
            const double distance = std::fmod(std::abs(delay - beat), interval);
            // A thousandth of a millisecond: a spacing apart is apart.
            return std::min(distance, interval - distance) >= spacing - 1e-6;
        });
    };
    std::vector<double> candidates{0};
    for (const double beat : beats)
        candidates.push_back(std::fmod(beat + spacing, interval));
    std::sort(candidates.begin(), candidates.end());
    const auto found = std::find_if(candidates.begin(), candidates.end(), apart);
    return found == candidates.end() ? 0 : *found;
}

std::unique_ptr<platform::Timer> CollageHeartbeats::start(platform::Scheduler& scheduler, double interval,
                                                          double spacing, std::function<void()> beat)
{
    const double delay = delayFor(scheduler, interval, spacing);
    const std::uint64_t id = m_nextId++;
    m_running.push_back({id, &scheduler,
                         scheduler.monotonicClock().now()
                             + std::chrono::duration_cast<platform::MonotonicTime::duration>(platform::Seconds(delay)),
                         interval});
    return std::make_unique<Heartbeat>(*this, id, scheduler, delay, interval, std::move(beat));
}

void CollageHeartbeats::forget(std::uint64_t id)
{
    std::erase_if(m_running, [id](const Running& running) { return running.id == id; });
}

} // namespace engine
