/*
 * Feeds the frames of a paced video worker to whoever draws the preview. Starting clears the old
 * loop and hands the worker a planning callback; frames then arrive by signal until a stop empties
 * the picture.
 */
#include "DisplayEngine/MediaViews/MacVideoPreviewLoopController.h"

namespace engine {

MacVideoPreviewLoopController::MacVideoPreviewLoopController(platform::Scheduler& scheduler, UniformRandom random,
                                                             QObject* parent)
    : QObject(parent), m_video(&scheduler), m_random(std::move(random))
{
    connect(&m_video, &platform::PacedVideoWorker::frameReady, this, [this](const platform::VideoFrame& frame) {
        // Stored before the signal, so a receiver that asks for currentFrame() gets the new
        // picture.
        m_frame = frame.image;
        emit frameChanged();
    });
}

MacVideoPreviewLoopController::~MacVideoPreviewLoopController()
{
    stop();
}

void MacVideoPreviewLoopController::start(const std::filesystem::path& file, double loopSeconds, int longEdge)
{
    stop();
    // The window is drawn once the decoding thread knows the duration.
    m_video.play(file, [loopSeconds, longEdge, random = m_random](const platform::VideoInfo& info) {
        // Plays from 0 to the end unless a window is found; an unknown duration is passed on as 0.
        platform::PacedVideoPlan plan{longEdge, 0, std::numeric_limits<double>::infinity(), platform::VideoRepeat::loop};
        if (const auto window = loopWindow(info.durationSeconds.value_or(0), loopSeconds, random)) {
            plan.start = window->start;
            plan.end = window->start + window->length;
        }
        return plan;
    });
}

void MacVideoPreviewLoopController::stop()
{
    m_video.stop();
    if (!m_frame.isNull()) {
        m_frame = QImage();
        emit frameChanged();
    }
}

} // namespace engine
