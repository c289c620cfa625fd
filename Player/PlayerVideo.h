#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>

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

// Decodes on a thread of its own and hands each frame over when it is due. A file that
// cannot be opened, or that ends before its first frame, fails.
class ThreadedPlayerVideo final : public QObject, public PlayerVideo {
public:
    ThreadedPlayerVideo();
    ~ThreadedPlayerVideo() override;

    void play(const std::filesystem::path& file, QSize bounds, bool paused) override;
    void setPaused(bool paused) override;
    void stop() override;

private:
    struct Worker;
    void deliverFrame(std::uint64_t generation);
    void deliverEnd(std::uint64_t generation, bool failed);

    std::unique_ptr<Worker> m_worker;
    std::uint64_t m_generation = 0;
};

} // namespace player
