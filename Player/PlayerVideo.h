#pragma once

#include "Platform/Video/PacedVideoWorker.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <functional>

namespace player {

// One muted video played once from its start for every screen. Frames, the end and a
// failure arrive on the main thread, each report only for the video playing now.
class PlayerVideo {
public:
    virtual ~PlayerVideo() = default;

    std::function<void(const QImage&)> onFrame;
    std::function<void()> onEnded;
    std::function<void()> onFailed;

    // Stops whatever plays and starts the file; frames are fitted into bounds. A paused start
    // shows the first frame and waits.
    virtual void play(const std::filesystem::path& file, QSize bounds, bool paused) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void stop() = 0;
};

// Plays through the engine's paced video worker, from the file's first frame, once. A file
// that cannot be opened, or that ends before its first frame, fails.
class ThreadedPlayerVideo final : public PlayerVideo {
public:
    ThreadedPlayerVideo();
    ~ThreadedPlayerVideo() override;

    void play(const std::filesystem::path& file, QSize bounds, bool paused) override;
    void setPaused(bool paused) override;
    void stop() override;

private:
    platform::PacedVideoWorker m_video;
};

} // namespace player
