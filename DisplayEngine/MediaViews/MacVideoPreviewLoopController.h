#pragma once

#include "DisplayEngine/MediaViews/VideoPreviewTiming.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace engine {

// The muted loop of one video preview: a thread of its own decodes the chosen window of the
// video at the size it is shown at and hands each frame to the main thread when it is due.
// No audio stream is ever opened. Main thread only; stopping or destroying it ends the thread.
class MacVideoPreviewLoopController final : public QObject {
    Q_OBJECT

public:
    explicit MacVideoPreviewLoopController(QObject* parent = nullptr);
    ~MacVideoPreviewLoopController() override;

    // Stops any loop, then plays a window of about loopSeconds from the middle half of the
    // video, frames no larger than longEdge pixels on their longer side.
    void start(const std::filesystem::path& url, double loopSeconds, int longEdge);
    void stop();

    bool isPlaying() const { return m_worker != nullptr; }
    // The frame on screen now; null before the first frame of a loop and after a stop.
    const QImage& currentFrame() const { return m_frame; }
    void setRandom(UniformRandom random) { m_random = std::move(random); }

signals:
    void frameChanged();

private:
    struct Worker;
    void deliver(std::uint64_t generation, QImage frame);

    std::unique_ptr<Worker> m_worker;
    std::uint64_t m_generation = 0;
    QImage m_frame;
    UniformRandom m_random = systemUniformRandom();
};

} // namespace engine
