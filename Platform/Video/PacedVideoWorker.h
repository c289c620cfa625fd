#pragma once

#include "Platform/Scheduler.h"
#include "Platform/Video/VideoDecoder.h"

#include <QObject>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

namespace platform {

enum class VideoRepeat { once, loop };

// How one file plays, chosen on the decoding thread once the file's facts are known.
struct PacedVideoPlan {
    int longEdge = 0;  // frames no larger on their displayed longer side; 0: full size
    // The stretch shown: frames before start are decoded past, the first at or after end closes it.
    double start = 0;
    double end = std::numeric_limits<double>::infinity();
    VideoRepeat repeat = VideoRepeat::once;
};

// Plays one muted video at its own pace. A thread of its own decodes a few frames ahead (it
// waits, and never holds a shared worker, while they wait for their time); the main thread
// shows each frame when it is due on the scheduler's monotonic clock. When the main thread comes
// late, the frames already overtaken are dropped rather than shown in a burst. The first frame
// shows as soon as it is decoded, paused or not, and time counts from it.
//
// Main thread only. Signals come on the main thread and only for the file playing now; stopping,
// playing another file or destroying the worker tells the thread to end and discards every frame
// not yet shown, without waiting for the thread: it may be waiting on a file that does not answer. A file that cannot be opened, or that ends
// before its first frame, fails; damage after a frame has shown ends the video like its end.
class PacedVideoWorker final : public QObject {
    Q_OBJECT

public:
    using Planner = std::function<PacedVideoPlan(const VideoInfo&)>;

    // Decoded frames kept ready ahead of the one on screen.
    static constexpr std::size_t framesAhead = 3;

    // Timers and time come from the scheduler given, else from the process's current one.
    explicit PacedVideoWorker(Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~PacedVideoWorker() override;
    PacedVideoWorker(const PacedVideoWorker&) = delete;
    PacedVideoWorker& operator=(const PacedVideoWorker&) = delete;

    // Stops whatever plays, then plays the file as the planner (called on the decoding thread)
    // decides; a paused start shows the first frame and waits.
    void play(const std::filesystem::path& file, Planner planner, bool paused = false);
    void setPaused(bool paused);
    void stop();

    // From play until stop, whether or not the video has ended or failed since.
    bool isActive() const { return m_session != nullptr; }
    // Frames overtaken by the clock and never shown since play.
    std::size_t droppedFrames() const { return m_dropped; }
    // Nothing is under way that could change what shows next: every frame ahead is decoded (or
    // the decoder has finished), and the main thread has taken note. Tests wait on it before they
    // move time.
    bool isSettled() const;
    // Frames decoded and neither shown nor dropped yet.
    std::size_t framesWaiting() const;

signals:
    void frameReady(const VideoFrame& frame);
    void ended();
    void failed();

private:
    struct Session;
    enum class Step { show, ended, failed, wait, idle };

    static void decode(Session& session, const std::filesystem::path& file, const Planner& planner);
    Scheduler& scheduler() const;
    void pump();

    Scheduler* m_scheduler;
    std::shared_ptr<Session> m_session;
    std::unique_ptr<Timer> m_due;
    std::unique_ptr<Timer> m_firedDue;
    bool m_started = false;
    bool m_paused = false;
    MonotonicTime m_origin{};   // when the frame at offset 0 showed (moved on by pauses)
    MonotonicTime m_pausedAt{};
    std::size_t m_dropped = 0;
};

} // namespace platform
