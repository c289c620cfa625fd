#pragma once

#include "Player/Heartbeat.h"

#include <QObject>
#include <QTimer>

#include <filesystem>

namespace player {

// The main thread's beat in the run folder, for the launcher's watcher: each turn of the loop
// it is due, the time and the player's windows. Nothing where the file cannot be made.
class PlayerHeartbeat final : public QObject {
public:
    explicit PlayerHeartbeat(const std::filesystem::path& runFolder);
    ~PlayerHeartbeat() override;
    PlayerHeartbeat(const PlayerHeartbeat&) = delete;
    PlayerHeartbeat& operator=(const PlayerHeartbeat&) = delete;

    // The player ends on purpose: what follows is no stall.
    void stop();
    bool isBeating() const { return m_page != nullptr && m_timer.isActive(); }

private:
    void beat();

    Heartbeat::Page* m_page = nullptr;
    QTimer m_timer;
};

} // namespace player
