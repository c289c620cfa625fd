#include "Orvella/Interface/Views/ControlWindow.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/MainView.h"
#include "Orvella/Interface/Views/WindowFrameAutosave.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/MainViewModel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace orvella {

ControlWindow::ControlWindow(MainViewModel& model, MainView* view, const BrandProfile& brand,
                             platform::KeyValueStore& preferences, QCoreApplication& application, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_view(view), m_application(application)
{
    // The product name as it is, never looked up or read as markup.
    setWindowTitle(QString::fromStdString(brand.name));
    setPalette(Theme::darkPalette(brand.accent));
    setCentralWidget(m_view);

    // No New Window: there is only ever this one window.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    m_export = file->addAction(QStringLiteral("Export to a USB stick…"));
    connect(m_export, &QAction::triggered, this, [this] { m_model.beginExport(); });
    file->addSeparator();
    m_quit = file->addAction(QStringLiteral("Quit"));
    m_quit->setShortcut(QKeySequence::Quit);
    // Quit works from every window of the program, the wall's too, as a desktop's quit does.
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, &m_application, &QCoreApplication::quit, Qt::QueuedConnection);

    m_frame = new WindowFrameAutosave(frameAutosaveName, *this, preferences, m_application);
    const bool restored = m_frame->restore();
    fitIntoScreen(restored);
    connect(&m_model, &MainViewModel::changed, this, &ControlWindow::refreshCommands);
    connect(&m_model.playback(), &PlaybackController::stateChanged, this, &ControlWindow::refreshCommands);
    refreshCommands();
    // Every quit (menu, shortcut, signal, session manager) reaches the application first.
    m_application.installEventFilter(this);
}

QMargins ControlWindow::frameMargins() const
{
    // The window manager's title bar and borders are not known before the window first shows;
    // a generous guess keeps the title bar on the screen.
    const QMargins known = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    return known.isNull() ? QMargins(assumedFrame, assumedTitleBar, assumedFrame, assumedFrame) : known;
}

void ControlWindow::fitIntoScreen(bool restored)
{
    QScreen* screen = restored ? QGuiApplication::screenAt(geometry().center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameMargins();
    const QSize room = area.size().shrunkBy(frame);

    // At 200 % a 1080p screen is 960 × 540 points: the window gives up its usual minimum
    // there rather than open with its title bar or its Start button off the screen.
    const QSize chrome = size() - m_view->size();
    m_view->setMinimumSize(MainView::minimumWindowSize.boundedTo(room - chrome.expandedTo({0, 0})));
    m_shownWhole = wholeSize();
    resize((restored ? size() : m_shownWhole).boundedTo(room));

    // A fresh home is the middle of the primary screen, before staff, not wherever the window
    // manager (or none) would put it; a kept one is only pulled back inside the screen.
    if (restored) {
        keepInside(area);
        return;
    }
    QRect outer(QPoint(), size().grownBy(frame));
    outer.moveCenter(area.center());
    move(outer.topLeft());
    keepInside(area);
}

void ControlWindow::keepInside(const QRect& area)
{
    QRect outer(pos(), size().grownBy(frameMargins()));
    if (area.contains(outer))
        return;
    const auto inside = [](int at, int low, int length, int span) {
        return std::clamp(at, low, std::max(low, low + span - length));
    };
    move(inside(outer.x(), area.x(), outer.width(), area.width()), inside(outer.y(), area.y(), outer.height(), area.height()));
}

QSize ControlWindow::wholeSize() const
{
    // Asked of the view itself: the window's own hint keeps what the view said before its
    // sections last changed.
    const QSize view = m_view->sizeHint();
    return QSize(view.width(), view.height() + menuBar()->sizeHint().height()).expandedTo(minimumSizeHint());
}

void ControlWindow::growToContent()
{
    // What just came is measured once every layout it touched has settled, not half laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QSize needed = wholeSize();
    const QSize before = std::exchange(m_shownWhole, needed);
    const QScreen* screen = this->screen();
    if (!screen || isMaximized() || isFullScreen())
        return;
    // Only a window that showed everything grows: one made smaller by hand keeps its size.
    QSize grown = size();
    if (grown.width() >= before.width())
        grown.setWidth(std::max(grown.width(), needed.width()));
    if (grown.height() >= before.height())
        grown.setHeight(std::max(grown.height(), needed.height()));
    const QRect area = screen->availableGeometry();
    grown = grown.boundedTo(area.size().shrunkBy(frameMargins())).expandedTo(size());
    if (grown == size())
        return;
    resize(grown);
    keepInside(area);
}

void ControlWindow::refreshCommands() { m_export->setEnabled(m_model.canBeginExport()); }

void ControlWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (auto task = std::exchange(m_onFirstShow, nullptr))
        task();
}

bool ControlWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Something of the window shows or goes (a logo, a notice, the update banner).
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() && !m_growPending
        && (watched == this || isAncestorOf(static_cast<QWidget*>(watched)))) {
        m_growPending = true;
        QTimer::singleShot(0, this, [this] {
            m_growPending = false;
            growToContent();
        });
    }
    // Qt closes every window before it quits, and its close looks like the user's; a refusal
    // here would cancel the quit.
    if (watched == &m_application && event->type() == QEvent::Quit) {
        m_quitting = true;
        // A quit that something else refused leaves this window as it was.
        QTimer::singleShot(0, this, [this] { m_quitting = false; });
    }
    // A Wayland compositor hands a window the keyboard a moment before the program learns the
    // window is active, and until then no shortcut applies: a quit pressed in that moment,
    // on a busy computer a long one, still quits. A modal sheet keeps it from quitting, as ever.
    if (event->type() == QEvent::KeyPress && watched->isWindowType() && !QApplication::activeWindow()
        && !QApplication::activeModalWidget()
        && m_quit->shortcuts().contains(QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()))) {
        m_quit->trigger();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void ControlWindow::closeEvent(QCloseEvent* event)
{
    if (m_model.isWallUp() && !m_quitting) {
        // The wall keeps running for the room; Escape on it brings this window back.
        event->ignore();
        hide();
        emit putAwayDuringWall();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ControlWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_model.isWallUp())
        emit putAwayDuringWall();
}

} // namespace orvella
