#pragma once

#include "Player/Heartbeat.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <filesystem>

namespace player {

// The main thread's beat in the run folder, for the launcher's watcher: each turn of the loop
// it is due, the time, the player's windows, whether its code is held, as `codeHeld` says (set by
// any thread; none: never), and whether its first picture is up. Nothing where the file cannot be
// made.
class PlayerHeartbeat final : public QObject {
public:
    explicit PlayerHeartbeat(const std::filesystem::path& runFolder, const std::atomic<bool>* codeHeld = nullptr);
    ~PlayerHeartbeat() override;
    PlayerHeartbeat(const PlayerHeartbeat&) = delete;
    PlayerHeartbeat& operator=(const PlayerHeartbeat&) = delete;

    // The player ends on purpose: what follows is no stall.
    void stop();
    // Its first picture is up: from the next beat on, a still loop is covered sooner.
    void firstPictureShown() { m_pictureShown = true; }
    bool isBeating() const { return m_page != nullptr && m_timer.isActive(); }

private:
    void beat();

    Heartbeat::Page* m_page = nullptr;
    const std::atomic<bool>* m_codeHeld = nullptr;
    bool m_pictureShown = false;
    QTimer m_timer;
};

} // namespace player
