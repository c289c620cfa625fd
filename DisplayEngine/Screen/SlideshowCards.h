#pragma once

#include "DisplayEngine/Core/SlideshowSettings.h"
#include "Platform/Scheduler.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class QCheckBox;

namespace engine {

// The keyboard shortcut card: the keys of the window's main commands as the user bound them,
// and a "Got it!" button. Only a host outside kiosk mode ever shows it.
class SlideshowHotkeyOverlay final : public QWidget {
    Q_OBJECT
public:
    struct ShortcutRow {
        QString key;
        QString description;
    };

    SlideshowHotkeyOverlay(const SlideshowSettings& settings, std::function<void()> onGotIt, QWidget* parent = nullptr);

    // The bound key of an action (its display text), or "Not Set".
    static QString keyText(const SlideshowSettings& settings, std::string_view action);
    // The grid, row by row, left cell then right cell.
    static std::vector<std::pair<ShortcutRow, ShortcutRow>> rows(const SlideshowSettings& settings);
    static QString footerText(const SlideshowSettings& settings);
};

// Points someone who just opened a second slideshow to the Scope control; hides itself 4 s
// after it appears. `onHidden` clears the flag that shows it.
class MultiMonitorTipOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr double visibleSeconds = 4.0;

    MultiMonitorTipOverlay(std::function<void()> onHidden, QWidget* parent = nullptr);
    // Shows the tip; a tip already showing keeps its first timer.
    void present();

private:
    std::function<void()> m_onHidden;
    std::unique_ptr<platform::Timer> m_hide;
};

// Explains the collage wall the first time a window shows it; "Got it!" hands back whether
// "Don't show this again" was ticked.
class CollageIntroOverlay final : public QWidget {
    Q_OBJECT
public:
    CollageIntroOverlay(std::function<void(bool dontShowAgain)> onDismiss, QWidget* parent = nullptr);
    QCheckBox* dontShowAgain() const { return m_dontShowAgain; }
    void confirm();

private:
    std::function<void(bool)> m_onDismiss;
    QCheckBox* m_dontShowAgain = nullptr;
};

} // namespace engine
