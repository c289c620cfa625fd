#include "Orvella/Interface/Views/ControlWindow.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/MainView.h"
#include "Orvella/Interface/Views/WindowFrameAutosave.h"
#include "Orvella/Model/BrandProfile.h"
#include "Orvella/Model/MainViewModel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

namespace orvella {

ControlWindow::ControlWindow(MainViewModel& model, MainView* view, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_view(view)
{
    // The product name as it is, never looked up or read as markup.
    setWindowTitle(QString::fromStdString(BrandProfile::current().name));
    setPalette(Theme::darkPalette());
    setCentralWidget(m_view);

    // No New Window: there is only ever this one window.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    m_export = file->addAction(QStringLiteral("Export to a USB stick…"));
    connect(m_export, &QAction::triggered, this, [this] { m_model.beginExport(); });
    file->addSeparator();
    m_quit = file->addAction(QStringLiteral("Quit"));
    m_quit->setShortcut(QKeySequence::Quit);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

    m_frame = new WindowFrameAutosave(frameAutosaveName, *this);
    if (!m_frame->restore())
        resize(sizeHint().expandedTo(minimumSizeHint()));
    connect(&m_model, &MainViewModel::changed, this, &ControlWindow::refreshCommands);
    connect(&m_model.playback(), &PlaybackController::stateChanged, this, &ControlWindow::refreshCommands);
    refreshCommands();
}

void ControlWindow::refreshCommands() { m_export->setEnabled(m_model.canBeginExport()); }

void ControlWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (auto task = std::exchange(m_onFirstShow, nullptr))
        task();
}

void ControlWindow::closeEvent(QCloseEvent* event)
{
    if (m_model.isWallUp()) {
        // The wall keeps running for the room; Escape on it brings this window back.
        event->ignore();
        hide();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace orvella
