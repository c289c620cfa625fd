#include "Platform/Video/PacedVideoWorker.h"

#include "Platform/Tasks.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {
// The decoding threads still running. Nobody joins them, yet they use what the process tears
// down as it ends (the loaded decoders, the log): the application waits for them as it goes,
// as it does for its shared workers. A program that must never wait on a stalled stick ends
// without going through that (the player).
class RunningThreads {
public:
    void started()
    {
        static std::once_flag registered;
        std::call_once(registered, [] { qAddPostRoutine([] { runningThreads().waitForAll(); }); });
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void ended()
    {
        {
            std::lock_guard lock(m_mutex);
            --m_count;
        }
        m_none.notify_all();
    }
    void waitForAll()
    {
        std::unique_lock lock(m_mutex);
        m_none.wait(lock, [this] { return m_count == 0; });
    }
    static RunningThreads& runningThreads()
    {
        static auto* threads = new RunningThreads; // kept to the very end, for threads still ending
        return *threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_none;
    int m_count = 0;
};
RunningThreads& runningThreads() { return RunningThreads::runningThreads(); }

// A pass of a loop lasts at least this long, so a window of one frame cannot spin.
constexpr double shortestPassSeconds = 0.01;
// The gap assumed after the last frame of a file until two frames have shown the real one.
constexpr double assumedFrameGapSeconds = 0.04;
} // namespace

struct PacedVideoWorker::Session {
    enum class Kind { frame, ended, failed };
    struct Entry {
        Kind kind = Kind::frame;
        VideoFrame frame;
        double offset = 0;  // seconds after the first frame shown
    };

    std::mutex mutex;
    std::condition_variable room;  // the decoder waits here for room or a stop
    std::deque<Entry> waiting;     // frames in order, then at most one end
    bool stopping = false;
    bool decoderFinished = false;
    bool mainWantsWake = true;     // the main thread found nothing to show and set no timer
    bool wakeQueued = false;
    std::function<void()> postWake;  // set before the thread starts
    std::thread thread;

    bool stopRequested()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Blocks while enough frames wait; false once stopped.
    bool push(Entry entry)
    {
        std::unique_lock lock(mutex);
        room.wait(lock, [this] { return stopping || waiting.size() < framesAhead; });
        if (stopping)
            return false;
        waiting.push_back(std::move(entry));
        wakeMainLocked(lock);
        return true;
    }

    void finish(Kind kind)
    {
        std::unique_lock lock(mutex);
        decoderFinished = true;
        if (stopping)
            return;
        waiting.push_back(Entry{kind, {}, 0});
        wakeMainLocked(lock);
    }

private:
    // Posted under the lock: once stop() has set stopping, no post can reach the worker, which
    // may be gone while this thread still runs.
    void wakeMainLocked(std::unique_lock<std::mutex>&)
    {
        if (!mainWantsWake)
            return;
        mainWantsWake = false;
        wakeQueued = true;
        postWake();
    }
};

PacedVideoWorker::PacedVideoWorker(Scheduler* scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

PacedVideoWorker::~PacedVideoWorker() { stop(); }

Scheduler& PacedVideoWorker::scheduler() const
{
    return m_scheduler ? *m_scheduler : Scheduler::current();
}

void PacedVideoWorker::play(const std::filesystem::path& file, Planner planner, bool paused)
{
    stop();
    m_paused = paused;
    m_started = false;
    m_dropped = 0;
    auto session = std::make_shared<Session>();
    session->postWake = [this, weak = std::weak_ptr<Session>(session)] {
        // Queued on this worker, so it is dropped with it; a later play makes it stale.
        onMainThread(this, [this, weak] {
            if (auto current = weak.lock(); current && current == m_session)
                pump();
        });
    };
    m_session = session;
    // The thread holds its session: a stop lets it go without waiting for it.
    runningThreads().started();
    session->thread = std::thread([session, file, planner = std::move(planner)]() mutable {
        try {
            decode(*session, file, planner);
        } catch (...) {
            // Nothing is thrown on purpose; whatever was, the video goes no further.
            session->finish(Session::Kind::failed);
        }
        session.reset();
        planner = nullptr;
        runningThreads().ended();
    });
}

void PacedVideoWorker::decode(Session& session, const std::filesystem::path& file, const Planner& planner)
{
    using Kind = Session::Kind;
    auto opened = VideoDecoder::open(file);
    if (!opened) {
        session.finish(Kind::failed);
        return;
    }
    auto& decoder = **opened;
    const PacedVideoPlan plan = planner ? planner(decoder.info()) : PacedVideoPlan{};
    decoder.setOutputLongEdge(plan.longEdge);
    if (plan.start > 0)
        decoder.seek(plan.start);

    // Each pass of a loop goes on the timeline where the frame that closed the last one would
    // have shown, so the loop keeps the video's pace across the seam.
    bool anyFrame = false;
    double passStartsAt = 0;
    int framesThisPass = 0;
    double passFirstSeconds = 0;
    double lastSeconds = 0;
    double frameGap = assumedFrameGapSeconds;
    double lastOffset = 0;
    while (!session.stopRequested()) {
        auto next = decoder.nextFrame();
        if (!next) {
            session.finish(anyFrame ? Kind::ended : Kind::failed);
            return;
        }
        if (!*next || (*next)->seconds >= plan.end) {
            if (!anyFrame) {
                session.finish(Kind::failed);
                return;
            }
            // A pass that showed nothing would only spin.
            if (plan.repeat == VideoRepeat::once || framesThisPass == 0 || !decoder.seek(plan.start)) {
                session.finish(Kind::ended);
                return;
            }
            const double closing = *next ? (*next)->seconds : lastSeconds + frameGap;
            passStartsAt += std::max(closing - passFirstSeconds, shortestPassSeconds);
            framesThisPass = 0;
            continue;
        }
        auto& frame = **next;
        if (frame.seconds < plan.start)
            continue;  // decoding up from the key frame before the stretch
        if (framesThisPass == 0)
            passFirstSeconds = frame.seconds;
        else if (frame.seconds > lastSeconds)
            frameGap = frame.seconds - lastSeconds;
        lastSeconds = frame.seconds;
        ++framesThisPass;
        // Damaged timestamps never make time run back.
        lastOffset = std::max(lastOffset, passStartsAt + frame.seconds - passFirstSeconds);
        anyFrame = true;
        if (!session.push(Session::Entry{Kind::frame, std::move(frame), lastOffset}))
            return;
    }
}

void PacedVideoWorker::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!m_session || !m_started)
        return;
    const auto now = scheduler().monotonicClock().now();
    if (paused) {
        m_pausedAt = now;
        if (m_due)
            m_due->cancel();
        return;
    }
    m_origin += now - m_pausedAt;
    pump();
}

void PacedVideoWorker::stop()
{
    if (m_due)
        m_due->cancel();
    // Cleared first, so whatever runs from here on sees nothing playing.
    const auto session = std::move(m_session);
    m_started = false;
    if (!session)
        return;
    {
        std::lock_guard lock(session->mutex);
        session->stopping = true;
        session->room.notify_all();
    }
    // Never joined: a thread that waits on a stalled stick (a read, or the decoders' first
    // load) would hold the main thread with it. It sees the stop at its next frame and ends.
    if (session->thread.joinable())
        session->thread.detach();
}

bool PacedVideoWorker::isSettled() const
{
    if (!m_session)
        return true;
    std::lock_guard lock(m_session->mutex);
    // A full queue, not where the thread stands: a decoder just woken may not have run yet.
    return !m_session->wakeQueued && (m_session->decoderFinished || m_session->waiting.size() >= framesAhead);
}

std::size_t PacedVideoWorker::framesWaiting() const
{
    if (!m_session)
        return 0;
    std::lock_guard lock(m_session->mutex);
    return static_cast<std::size_t>(std::count_if(m_session->waiting.begin(), m_session->waiting.end(),
                                                  [](const Session::Entry& entry) {
                                                      return entry.kind == Session::Kind::frame;
                                                  }));
}

void PacedVideoWorker::pump()
{
    using Kind = Session::Kind;
    const auto session = m_session;
    if (m_due)
        m_due->cancel();
    // A signal's receiver may stop or restart the video: each round checks it still plays.
    while (session && session == m_session) {
        Step step = Step::idle;
        VideoFrame frame;
        MonotonicTime due{};
        const auto now = scheduler().monotonicClock().now();
        {
            std::lock_guard lock(session->mutex);
            session->wakeQueued = false;
            auto& waiting = session->waiting;
            const auto dueOf = [this](const Session::Entry& entry) {
                return m_origin + toDuration(Seconds(entry.offset));
            };
            const auto take = [&] {
                frame = std::move(waiting.front().frame);
                waiting.pop_front();
                step = Step::show;
            };
            if (waiting.empty()) {
                session->mainWantsWake = true;
            } else if (waiting.front().kind != Kind::frame) {
                step = waiting.front().kind == Kind::ended ? Step::ended : Step::failed;
                waiting.pop_front();
            } else if (!m_started) {
                m_started = true;
                m_origin = now - toDuration(Seconds(waiting.front().offset));
                m_pausedAt = now;
                take();
            } else if (!m_paused) {
                while (waiting.size() > 1 && waiting[1].kind == Kind::frame && dueOf(waiting[1]) <= now) {
                    waiting.pop_front();
                    ++m_dropped;
                }
                if (dueOf(waiting.front()) <= now) {
                    take();
                } else {
                    step = Step::wait;
                    due = dueOf(waiting.front());
                }
            }
            session->room.notify_all();
        }
        switch (step) {
        case Step::show: emit frameReady(frame); break;
        case Step::ended: emit ended(); return;
        case Step::failed: emit failed(); return;
        case Step::wait: {
            // The timer firing now is kept until the next one replaces it, never deleted mid-call.
            auto next = scheduler().schedule(Seconds(due - now), Repeat::once, [this] { pump(); });
            m_firedDue = std::move(m_due);
            m_due = std::move(next);
            return;
        }
        case Step::idle: return;
        }
    }
}

} // namespace platform
