#pragma once

#include "DisplayEngine/Core/MultiScreenTypes.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WindowHints.h"

#include <QUuid>
#include <QWidget>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace engine {

// The top-level window of one slideshow. A kiosk window is borderless and black, kept above
// other windows on every workspace, and consumes every key (the programs have key monitors of
// their own). A titled window is an ordinary resizable window that turns keys into the command
// notifications the slideshow views obey, each carrying the window's slideshow id, and moves
// with a drag on its background (one that nothing inside takes for itself). The Command key of
// the key table is Control. Main thread only.
class SlideshowWindow final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { kiosk, titled };

    // `escBehavior` is asked afresh at each Escape; the commands are posted on `notifications`,
    // which outlives the window; a kiosk window asks `hints` to keep it above.
    SlideshowWindow(Kind kind, std::function<EscBehavior()> escBehavior, platform::NotificationCenter& notifications,
                    platform::WindowHints& hints);

    Kind kind() const { return m_kind; }
    const std::optional<QUuid>& slideshowId() const { return m_slideshowId; }
    void setSlideshowId(std::optional<QUuid> id) { m_slideshowId = std::move(id); }

    // The Escape key: stop this slideshow, stop all, or first leave full screen.
    void handleEscape();

signals:
    void fullScreenChanged(bool fullScreen);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void post(const char* name, nlohmann::json extra = nlohmann::json::object()) const;

    Kind m_kind;
    std::function<EscBehavior()> m_escBehavior;
    platform::NotificationCenter& m_notifications;
    std::optional<QUuid> m_slideshowId;
    // The drag that moves the window, told apart from the next one by its press.
    struct Drag {
        ulong pressedAt = 0;
        QPointF pressPosition;
        QPoint from; // the window's place when the drag began
        bool bySystem = false;
    };
    std::optional<Drag> m_drag;
};

} // namespace engine
