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

namespace orvella {

ControlWindow::ControlWindow(MainViewModel& model, MainView* view, const BrandProfile& brand,
                             platform::KeyValueStore& preferences, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_view(view)
{
    // The product name as it is, never looked up or read as markup.
    setWindowTitle(QString::fromStdString(brand.name));
    setPalette(Theme::darkPalette());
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
    connect(m_quit, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

    m_frame = new WindowFrameAutosave(frameAutosaveName, *this, preferences);
    if (!m_frame->restore()) {
        resize(sizeHint().expandedTo(minimumSizeHint()));
        // A fresh home: in the middle of the primary screen, before staff, not wherever the
        // window manager (or none) would put it.
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), size());
            frame.moveCenter(primary->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    connect(&m_model, &MainViewModel::changed, this, &ControlWindow::refreshCommands);
    connect(&m_model.playback(), &PlaybackController::stateChanged, this, &ControlWindow::refreshCommands);
    refreshCommands();
    // Every quit (menu, shortcut, signal, session manager) reaches the application first.
    qApp->installEventFilter(this);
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
    // Qt closes every window before it quits, and its close looks like the user's; a refusal
    // here would cancel the quit.
    if (watched == qApp && event->type() == QEvent::Quit) {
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
