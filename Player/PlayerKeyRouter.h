#pragma once

#include "Player/PlayerStyle.h"

#include <QObject>
#include <QPointer>

#include <cstdint>

namespace player {

// Every key the player obeys, read once for the whole program before any window sees it:
// Escape and Ctrl+Q leave; Space, the arrows and the main-row digits 1 to 3 drive the show.
// Main thread only.
class PlayerKeyRouter final : public QObject {
    Q_OBJECT

public:
    // `events` is the application whose keys it reads, which outlives it; none: it reads none.
    explicit PlayerKeyRouter(QObject* events) : m_events(events) {}
    ~PlayerKeyRouter() override;

    // Installs the filter on the application unless it is installed.
    void start();
    void stop();
    bool isStarted() const { return m_started; }

    // True when the key is one of the player's, even when nothing is connected to its signal. The
    // scan code names a key's position (X and Wayland keycodes); 0 when the platform gives none.
    bool handle(int key, Qt::KeyboardModifiers modifiers, std::uint32_t nativeScanCode = 0);

signals:
    void exitRequested();
    void togglePauseRequested();
    void nextRequested();
    void previousRequested();
    void styleRequested(player::PlayerStyle style);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QObject> m_events;
    bool m_started = false;
};

} // namespace player
