/*
 * A top-level slideshow window that turns input into notifications rather than acting on
 * slideshows itself. Key presses are translated to a notification name and sent through post(),
 * which adds the slideshow's address when an id is set. The window kind decides much of the
 * behaviour: a kiosk window is frameless and swallows keys, while a titled one can also be dragged
 * by its background. Escape depends on a callback asked at each press, so a changed choice applies
 * to the next one.
 */
#include "DisplayEngine/Manager/Views/SlideshowWindow.h"

#include "DisplayEngine/Core/KeyMapping.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "Platform/NotificationCenter.h"

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QWindow>

namespace engine {

namespace note = slideshow_notification;

namespace {

// Virtual key codes of the key table.
enum KeyCode : VirtualKeyCode {
    // These are compared with what virtualKeyCode returns, not with Qt's own key values.
    leftArrow = 123,
    rightArrow = 124,
    downArrow = 125,
    upArrow = 126,
    space = 49,
    keyR = 15,
    keyT = 17,
    keyF = 3,
    deleteKey = 51,
    slash = 44,
    keyO = 31,
    escape = 53,
};

// How far the pointer travels before a press on the background becomes a drag of the window
// rather than a click.
constexpr double dragSlop = 5;

// What Command with a character key asks for; nothing for any other character.
const char* commandCharacter(int key)
{
    switch (key) {
    case Qt::Key_Equal:
    // On layouts where plus is Shift with the equals key, zooming in works with or without Shift.
    case Qt::Key_Plus:
        return note::zoomIn;
    case Qt::Key_Minus:
        return note::zoomOut;
    case Qt::Key_0:
        return note::resetZoom;
    case Qt::Key_BracketLeft:
        return note::decreaseInterval;
    case Qt::Key_BracketRight:
        return note::increaseInterval;
    default:
        return nullptr;
    }
}

} // namespace

SlideshowWindow::SlideshowWindow(Kind kind, std::function<EscBehavior()> escBehavior,
                                 platform::NotificationCenter& notifications, platform::WindowHints& hints)
    : QWidget(nullptr, kind == Kind::kiosk ? Qt::Window | Qt::FramelessWindowHint : Qt::Window),
      m_kind(kind),
      m_escBehavior(std::move(escBehavior)),
      m_notifications(notifications)
{
    // Closing hides the widget without deleting it, so its owner decides when it is destroyed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Qt::black);
    setPalette(ground);
    setAutoFillBackground(true);
    if (kind == Kind::kiosk) {
        // Brought to the front without taking the focus from the program's own window.
        setAttribute(Qt::WA_ShowWithoutActivating);
        hints.keepAboveOnEveryWorkspace(*this);
    }
    resize(800, 600);
}

void SlideshowWindow::post(const char* name, nlohmann::json extra) const
{
    nlohmann::json userInfo = m_slideshowId ? note::addressedTo(*m_slideshowId) : nlohmann::json::object();
    // Where both objects hold the same key, the value in `extra` wins.
    userInfo.update(extra);
    m_notifications.post(name, userInfo);
}

void SlideshowWindow::keyPressEvent(QKeyEvent* event)
{
    if (m_kind == Kind::kiosk) {
        // Accepting the event ends its handling, so in a kiosk window not even Escape posts
        // anything from here.
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ControlModifier) {
        // Other characters pressed with this modifier fall through to the key table below, which
        // is given the modifiers as well.
        if (const char* name = commandCharacter(event->key())) {
            post(name);
            return;
        }
    }
    const std::optional<VirtualKeyCode> code = virtualKeyCode(static_cast<Qt::Key>(event->key()), modifiers);
    // A key without a code becomes 0xFFFF, which matches no case and so reaches QWidget's own
    // handling.
    switch (code.value_or(0xFFFF)) {
    case leftArrow:
        post(note::previousImage);
        return;
    case rightArrow:
        post(note::nextImage);
        return;
    case space:
        post(note::playPause);
        return;
    case downArrow:
        post(note::collageScrollDirection, {{note::reversedKey, false}});
        return;
    case upArrow:
        post(note::collageScrollDirection, {{note::reversedKey, true}});
        return;
    case keyR:
        post(note::toggleSortMode);
        return;
    case keyT:
        post(note::toggleCrossFade);
        return;
    case keyF: {
        // Caps lock is no modifier here; it shows as a capital without Shift.
        const bool capsLock = event->text() == QStringLiteral("F");
        // A plain "f" cycles the filter. With a modifier, or as a capital from caps lock, the key
        // goes on to QWidget instead.
        if (modifiers == Qt::NoModifier && !capsLock) {
            post(note::cycleImageFilter);
            return;
        }
        break;
    }
    case deleteKey:
        post(note::moveToTrash);
        return;
    case slash:
        post(note::showHelp);
        return;
    case keyO:
        post(note::openInExternalPlayer, {{note::surfaceKey, "keyboard_O"}});
        return;
    case escape:
        handleEscape();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void SlideshowWindow::handleEscape()
{
    // Without a callback, Escape stops all slideshows.
    switch (m_escBehavior ? m_escBehavior() : EscBehavior::stopAll) {
    case EscBehavior::stopFocused:
        post(note::escapeKey, {{note::applyToAllKey, false}});
        return;
    case EscBehavior::stopAll:
        post(note::escapeKey, {{note::applyToAllKey, true}});
        return;
    case EscBehavior::exitFullscreenFirst:
        // The first Escape only leaves full screen and posts nothing; the next one, in a normal
        // window, posts the key for the focused slideshow.
        if (isFullScreen()) {
            showNormal();
            return;
        }
        post(note::escapeKey, {{note::applyToAllKey, false}});
        return;
    }
}

void SlideshowWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimizing and maximizing are window state changes too, so the signal can repeat a value it
    // has already sent.
    if (event->type() == QEvent::WindowStateChange)
        emit fullScreenChanged(isFullScreen());
}

void SlideshowWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_kind != Kind::titled || !(event->buttons() & Qt::LeftButton) || isFullScreen() || event->points().empty()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QEventPoint& point = event->points().front();
    // The press time and position identify the press a drag belongs to. If either differs, the
    // stored drag is from an earlier press and the slop test starts over.
    if (!m_drag || m_drag->pressedAt != point.pressTimestamp() || m_drag->pressPosition != point.globalPressPosition()) {
        // Measured in a straight line from the press: a pointer 3 across and 3 down has gone about
        // 4.2 and may still be a click, while 3 across and 4 down makes exactly 5 and starts the
        // drag.
        if (QLineF(point.globalPressPosition(), event->globalPosition()).length() < dragSlop) {
            QWidget::mouseMoveEvent(event);
            return;
        }
        m_drag = Drag{point.pressTimestamp(), point.globalPressPosition(), pos(), false};
        // The window manager moves the window where it can, as it does by the title bar.
        QWindow* handle = windowHandle();
        // False when there is no platform window or the system move is refused; the moves below
        // then do the work.
        m_drag->bySystem = handle != nullptr && handle->startSystemMove();
    }
    // Worked out from the start of the drag, not from the last event, so rounding does not add up.
    // With the window at (200, 150), a press at (100, 100) and the pointer now at (130, 90), it
    // goes to (230, 140).
    if (!m_drag->bySystem)
        move(m_drag->from + (event->globalPosition() - m_drag->pressPosition).toPoint());
    event->accept();
}

} // namespace engine
