#include "Player/PlayerVideo.h"

#include "Platform/Video/VideoDecoder.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace player {

struct ThreadedPlayerVideo::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool paused = false;
    std::optional<QImage> pendingFrame; // only the newest frame waits for the main thread
    std::thread thread;

    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

namespace {
int longEdgeFor(QSize size, QSize bounds)
{
    if (size.isEmpty() || bounds.isEmpty())
        return 0;
    const double scale = std::min(static_cast<double>(bounds.width()) / size.width(),
                                  static_cast<double>(bounds.height()) / size.height());
    if (scale >= 1)
        return 0;
    return std::max(1, static_cast<int>(std::ceil(std::max(size.width(), size.height()) * scale)));
}
} // namespace

ThreadedPlayerVideo::ThreadedPlayerVideo() = default;

ThreadedPlayerVideo::~ThreadedPlayerVideo() { stop(); }

void ThreadedPlayerVideo::stop()
{
    ++m_generation;
    if (m_worker) {
        m_worker->stop();
        m_worker.reset();
    }
}

void ThreadedPlayerVideo::setPaused(bool paused)
{
    if (!m_worker)
        return;
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->paused = paused;
    }
    m_worker->wake.notify_all();
}

void ThreadedPlayerVideo::play(const std::filesystem::path& file, QSize bounds, bool paused)
{
    stop();
    const auto generation = m_generation;
    m_worker = std::make_unique<Worker>();
    m_worker->paused = paused;
    Worker* worker = m_worker.get();
    m_worker->thread = std::thread([this, worker, generation, file, bounds] {
        using Clock = std::chrono::steady_clock;
        auto finish = [&](bool failed) {
            QMetaObject::invokeMethod(this, [this, generation, failed] { deliverEnd(generation, failed); },
                                      Qt::QueuedConnection);
        };
        auto opened = platform::VideoDecoder::open(file);
        if (!opened) {
            finish(true);
            return;
        }
        auto& decoder = *opened.value();
        decoder.setOutputLongEdge(longEdgeFor(decoder.info().displayedSize, bounds));
        std::optional<double> firstSeconds;
        Clock::time_point base = Clock::now();
        for (;;) {
            auto frame = decoder.nextFrame();
            if (!frame || !frame->has_value()) {
                // A damaged stream after some frames still counts as played to its end.
                finish(!firstSeconds.has_value());
                return;
            }
            const bool first = !firstSeconds.has_value();
            if (first)
                firstSeconds = (*frame)->seconds;
            const auto offset = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(std::max(0.0, (*frame)->seconds - *firstSeconds)));
            std::unique_lock lock(worker->mutex);
            // The first frame shows at once, paused or not; time counts from it.
            while (!first) {
                if (worker->stopping)
                    return;
                if (worker->paused) {
                    const auto pausedAt = Clock::now();
                    worker->wake.wait(lock, [&] { return worker->stopping || !worker->paused; });
                    base += Clock::now() - pausedAt;
                    continue;
                }
                const auto target = base + offset;
                if (Clock::now() >= target)
                    break;
                worker->wake.wait_until(lock, target);
            }
            if (worker->stopping)
                return;
            const bool wasEmpty = !worker->pendingFrame;
            worker->pendingFrame = std::move((*frame)->image);
            lock.unlock();
            if (wasEmpty)
                QMetaObject::invokeMethod(this, [this, generation] { deliverFrame(generation); }, Qt::QueuedConnection);
            if (first)
                base = Clock::now();
        }
    });
}

void ThreadedPlayerVideo::deliverFrame(std::uint64_t generation)
{
    if (generation != m_generation || !m_worker)
        return;
    std::optional<QImage> frame;
    {
        std::lock_guard lock(m_worker->mutex);
        frame.swap(m_worker->pendingFrame);
    }
    if (frame && onFrame)
        onFrame(*frame);
}

void ThreadedPlayerVideo::deliverEnd(std::uint64_t generation, bool failed)
{
    if (generation != m_generation)
        return;
    // The last frame may still wait: show it before the end is reported.
    deliverFrame(generation);
    const auto& report = failed ? onFailed : onEnded;
    if (report)
        report();
}

} // namespace player
