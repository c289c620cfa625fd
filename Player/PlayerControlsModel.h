#pragma once

#include "Player/PlayerStyle.h"

#include "Platform/Clock.h"

#include <QObject>

#include <functional>
#include <optional>

namespace player {

// What the control strip shows and the only way it acts on the show. Main thread only.
class PlayerControlsModel final : public QObject {
    Q_OBJECT

public:
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    PlayerStyle style() const { return m_style; }
    void setStyle(PlayerStyle style);
    // False while the holding screen is up: the strip then offers Exit alone.
    bool hasShow() const { return m_hasShow; }
    void setHasShow(bool hasShow);

    std::function<void()> onTogglePause = [] {};
    std::function<void()> onNext = [] {};
    std::function<void()> onPrevious = [] {};
    std::function<void(PlayerStyle)> onStyle = [](PlayerStyle) {};
    std::function<void()> onExit = [] {};

signals:
    void changed();

private:
    bool m_paused = false;
    PlayerStyle m_style = PlayerStyle::classic;
    bool m_hasShow = true;
};

// When the strip should show: from the pointer's first movement until it has rested for
// three seconds off the strip; always while it rests on the strip.
struct ControlsVisibility {
    static constexpr double restSeconds = 3;

    std::optional<platform::TimePoint> lastMovement{};
    bool pointerOnStrip = false;

    bool wantsShown(platform::TimePoint now) const;
};

} // namespace player
