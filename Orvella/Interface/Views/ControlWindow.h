#pragma once

#include <QMainWindow>

#include <functional>

class QAction;
class QCoreApplication;

namespace platform {
class KeyValueStore;
}

namespace orvella {

struct BrandProfile;
class MainView;
class MainViewModel;
class WindowFrameAutosave;

// The program's one window: the control view, titled with the product name, with the menu
// command "Export to a USB stick…". Its frame is kept under "OrvellaControlWindow".
// Closing it while the wall is up only hides it (Escape on the wall brings it back); with the
// wall down, or when the program quits, it closes and the program ends, as a desktop program does.
class ControlWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* frameAutosaveName = "OrvellaControlWindow";

    // The brand gives the title; the frame is kept in `preferences`; `application` is the one
    // its Quit ends and whose quitting it hears, which outlives the window.
    ControlWindow(MainViewModel& model, MainView* view, const BrandProfile& brand, platform::KeyValueStore& preferences,
                  QCoreApplication& application, QWidget* parent = nullptr);

    MainView& view() const { return *m_view; }
    QAction& exportAction() const { return *m_export; }
    QAction& quitAction() const { return *m_quit; }
    WindowFrameAutosave& frameAutosave() const { return *m_frame; }
    // Runs once, the first time the window shows (the launch task).
    void setOnFirstShow(std::function<void()> task) { m_onFirstShow = std::move(task); }

signals:
    // The user put the window away (closed or minimised it) while the wall stays up.
    void putAwayDuringWall();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Room guessed for the window manager's frame until the window has one.
    static constexpr int assumedTitleBar = 40;
    static constexpr int assumedFrame = 6;

    // Opens inside the available area of its screen at any scale: at its own size where that
    // fits, smaller (and below its usual minimum) where it does not.
    void fitIntoScreen(bool restored);
    // A window that showed every section without scrolling grows as far as its screen allows
    // when more comes to show (a logo, a notice, the update banner), and stays inside it.
    void growToContent();
    void keepInside(const QRect& area);
    // The window's size showing every section, as the view now counts it.
    QSize wholeSize() const;
    QMargins frameMargins() const;
    void refreshCommands();

    MainViewModel& m_model;
    MainView* m_view;
    QAction* m_export = nullptr;
    QAction* m_quit = nullptr;
    QCoreApplication& m_application;
    WindowFrameAutosave* m_frame = nullptr;
    std::function<void()> m_onFirstShow;
    bool m_quitting = false;
    // What the content needed when last looked at.
    QSize m_shownWhole;
    bool m_growPending = false;
};

} // namespace orvella
