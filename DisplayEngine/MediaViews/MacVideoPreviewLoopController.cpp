#include "DisplayEngine/MediaViews/MacVideoPreviewLoopController.h"

#include "Platform/Video/VideoDecoder.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace engine {

struct MacVideoPreviewLoopController::Worker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    // Waits until the time or a stop; answers whether to go on.
    bool waitUntil(std::chrono::steady_clock::time_point due)
    {
        std::unique_lock lock(mutex);
        return !wake.wait_until(lock, due, [this] { return stopping; });
    }
    bool shouldStop()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

MacVideoPreviewLoopController::MacVideoPreviewLoopController(QObject* parent)
    : QObject(parent)
{
}

MacVideoPreviewLoopController::~MacVideoPreviewLoopController()
{
    stop();
}

void MacVideoPreviewLoopController::start(const std::filesystem::path& url, double loopSeconds, int longEdge)
{
    stop();
    const std::uint64_t generation = ++m_generation;
    m_worker = std::make_unique<Worker>();
    Worker* worker = m_worker.get();
    QPointer<MacVideoPreviewLoopController> self(this);
    const UniformRandom random = m_random;
    worker->thread = std::thread([worker, self, generation, url, loopSeconds, longEdge, random] {
        auto opened = platform::VideoDecoder::open(url);
        if (!opened)
            return;
        auto& decoder = **opened;
        decoder.setOutputLongEdge(longEdge);
        const double duration = decoder.info().durationSeconds.value_or(0);
        const auto window = loopWindow(duration, loopSeconds, random);
        const double start = window ? window->start : 0.0;
        const double end = window ? window->start + window->length : std::numeric_limits<double>::infinity();

        // Frames keep the video's own pace; each pass of the loop restarts the clock.
        auto passStarted = std::chrono::steady_clock::now();
        bool seekFirst = start > 0;
        int framesThisPass = 0;
        while (!worker->shouldStop()) {
            if (seekFirst) {
                decoder.seek(start);
                seekFirst = false;
            }
            auto next = decoder.nextFrame();
            if (!next)
                return;
            if (!*next || (*next)->seconds >= end) {
                // End of the window (or of a video that loops whole): back to its start. A pass
                // that showed nothing would only spin.
                if (framesThisPass == 0 || !decoder.seek(start))
                    return;
                framesThisPass = 0;
                passStarted = std::chrono::steady_clock::now();
                continue;
            }
            const auto& frame = **next;
            if (frame.seconds < start)
                continue;  // decoding up from the key frame before the window
            const auto due = passStarted + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(frame.seconds - start));
            if (!worker->waitUntil(due))
                return;
            ++framesThisPass;
            QMetaObject::invokeMethod(
                self.data(), [self, generation, image = frame.image] {
                    if (self)
                        self->deliver(generation, image);
                },
                Qt::QueuedConnection);
        }
    });
}

void MacVideoPreviewLoopController::stop()
{
    ++m_generation;
    if (m_worker) {
        {
            std::lock_guard lock(m_worker->mutex);
            m_worker->stopping = true;
        }
        m_worker->wake.notify_all();
        if (m_worker->thread.joinable())
            m_worker->thread.join();
        m_worker.reset();
    }
    if (!m_frame.isNull()) {
        m_frame = QImage();
        emit frameChanged();
    }
}

void MacVideoPreviewLoopController::deliver(std::uint64_t generation, QImage frame)
{
    // A frame from a loop that has since stopped or restarted never shows.
    if (generation != m_generation)
        return;
    m_frame = std::move(frame);
    emit frameChanged();
}

} // namespace engine
