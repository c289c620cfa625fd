/*
 * Bridges the engine's paced video worker to the player's plain callbacks. The constructor
 * connects the worker's signals once, and each play hands over a file with a function that works
 * out the frame size after the worker has told the video's own size. Images then go to whatever
 * callback is set at that moment.
 */
#include "Player/PlayerVideo.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {
int longEdgeFor(QSize size, QSize bounds)
{
    if (size.isEmpty() || bounds.isEmpty())
        return 0;
    // The tighter side decides: 2160x3840 in 1920x1080 gives min(0.889, 0.28125), so the long edge
    // becomes 3840 * 0.28125 = 1080.
    const double scale = std::min(static_cast<double>(bounds.width()) / size.width(),
                                  static_cast<double>(bounds.height()) / size.height());
    // A video that already fits yields 0, not a larger edge.
    if (scale >= 1)
        return 0;
    return std::max(1, static_cast<int>(std::ceil(std::max(size.width(), size.height()) * scale)));
}
} // namespace

ThreadedPlayerVideo::ThreadedPlayerVideo()
{
    // Read when each report comes, so an owner may set or clear them at any time.
    QObject::connect(&m_video, &platform::PacedVideoWorker::frameReady, &m_video,
                     [this](const platform::VideoFrame& frame) {
                         if (onFrame)
                             onFrame(frame.image);
                     });
    QObject::connect(&m_video, &platform::PacedVideoWorker::ended, &m_video, [this] {
        if (onEnded)
            onEnded();
    });
    QObject::connect(&m_video, &platform::PacedVideoWorker::failed, &m_video, [this] {
        if (onFailed)
            onFailed();
    });
}

ThreadedPlayerVideo::~ThreadedPlayerVideo() { stop(); }

void ThreadedPlayerVideo::play(const std::filesystem::path& file, QSize bounds, bool paused)
{
    m_video.play(
        file,
        [bounds](const platform::VideoInfo& info) {
            return platform::PacedVideoPlan{longEdgeFor(info.displayedSize, bounds)};
        },
        paused);
}

void ThreadedPlayerVideo::setPaused(bool paused) { m_video.setPaused(paused); }

void ThreadedPlayerVideo::stop() { m_video.stop(); }

} // namespace player
