#pragma once

#include "DisplayEngine/Playback/AnimationRecord.h"
#include "Platform/Scheduler.h"

#include <functional>
#include <memory>

namespace engine {

// Calls its frame function at the display rate until an animation record has run its course;
// the view then draws the record's value at the clock's present time. Stops with its owner.
class AnimationFrames {
public:
    static constexpr double framesPerSecond = 60;

    // Runs on `scheduler`, which outlives it.
    explicit AnimationFrames(platform::Scheduler& scheduler) : m_scheduler(scheduler) {}

    // The present time on the clock the frames run on, to start a record at or read one.
    platform::MonotonicTime now() const { return m_scheduler.monotonicClock().now(); }

    // When the record reaches its end value.
    static platform::MonotonicTime end(const AnimationRecord& record)
    {
        return record.start + platform::toDuration(platform::Seconds(record.duration));
    }

    void run(const AnimationRecord& record, std::function<void()> frame) { run(end(record), std::move(frame)); }
    // Frames until the clock reaches `finish`; the last frame draws the end value.
    void run(platform::MonotonicTime finish, std::function<void()> frame)
    {
        m_timer = m_scheduler.schedule(
            platform::Seconds(1.0 / framesPerSecond), platform::Repeat::repeating, [this, finish, frame = std::move(frame)] {
                frame();
                if (now() >= finish)
                    m_timer.reset();
            });
    }
    bool isRunning() const { return m_timer != nullptr; }
    void stop() { m_timer.reset(); }

private:
    platform::Scheduler& m_scheduler;
    std::unique_ptr<platform::Timer> m_timer;
};

} // namespace engine
