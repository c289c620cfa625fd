#pragma once

#include "Platform/Video/PacedVideoWorker.h"
#include "DisplayEngine/MediaViews/VideoPreviewTiming.h"

#include <QImage>
#include <QObject>

#include <filesystem>

namespace engine {

// The muted loop of one video preview: the chosen window of the video, decoded at the size it is
// shown at, each frame shown when it is due (see PacedVideoWorker). No audio stream is ever
// opened, and a file that cannot play keeps the tile as it is. Main thread only.
class MacVideoPreviewLoopController final : public QObject {
    Q_OBJECT

public:
    // The frames are shown when due on `scheduler`, which outlives it.
    // Plays on `scheduler`, which outlives it; each loop's window is drawn from `random`.
    MacVideoPreviewLoopController(platform::Scheduler& scheduler, UniformRandom random, QObject* parent = nullptr);
    ~MacVideoPreviewLoopController() override;

    // Stops any loop, then plays a window of about loopSeconds from the middle half of the
    // video, frames no larger than longEdge pixels on their longer side.
    void start(const std::filesystem::path& file, double loopSeconds, int longEdge);
    void stop();

    bool isPlaying() const { return m_video.isActive(); }
    // The frame on screen now; null before the first frame of a loop and after a stop.
    const QImage& currentFrame() const { return m_frame; }

signals:
    void frameChanged();

private:
    platform::PacedVideoWorker m_video;
    QImage m_frame;
    UniformRandom m_random;
};

} // namespace engine
