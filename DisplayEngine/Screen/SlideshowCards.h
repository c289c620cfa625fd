#pragma once

#include "DisplayEngine/Core/SlideshowSettings.h"
#include "DisplayEngine/Core/Spring.h"
#include "DisplayEngine/Screen/AnimationFrames.h"
#include "DisplayEngine/Screen/PhotoLayerEffect.h"
#include "DisplayEngine/Screen/SpringValue.h"
#include "Platform/Scheduler.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class QCheckBox;
class QFrame;

namespace engine {

// A card over the photos that fades and grows in on a spring when it appears, drawn frame by
// frame from the clock. It leaves without an animation of its own.
class SlideshowCard : public QWidget {
    Q_OBJECT
public:
    static constexpr Spring appearance{0.4, 0.7};
    static constexpr double hiddenScale = 0.9;

    // Where the card's picture stands now (identity once it has come to rest).
    PhotoLayerEffect::Motion motion() const;
    QFrame* frame() const { return m_frame; }

protected:
    // Its frames run on `scheduler`, which outlives it.
    SlideshowCard(int width, platform::Scheduler& scheduler, LayerBands& bands, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    void applyMotion();

    QFrame* m_frame = nullptr;
    QPointer<PhotoLayerEffect> m_effect;
    AnimationFrames m_frames;
    SpringValue m_visibility;
};

// The keyboard shortcut card: the keys of the window's main commands as the user bound them,
// and a "Got it!" button. Only a host outside kiosk mode ever shows it.
class SlideshowHotkeyOverlay final : public SlideshowCard {
    Q_OBJECT
public:
    struct ShortcutRow {
        QString key;
        QString description;
    };

    SlideshowHotkeyOverlay(const SlideshowSettings& settings, std::function<void()> onGotIt,
                           platform::Scheduler& scheduler, LayerBands& bands, QWidget* parent = nullptr);

    // The bound key of an action (its display text), or "Not Set".
    static QString keyText(const SlideshowSettings& settings, std::string_view action);
    // The grid, row by row, left cell then right cell.
    static std::vector<std::pair<ShortcutRow, ShortcutRow>> rows(const SlideshowSettings& settings);
    static QString footerText(const SlideshowSettings& settings);
};

// Points someone who just opened a second slideshow to the Scope control: slides in from the
// top edge while fading in, and 4 s later clears the flag that shows it (`onHidden`) and fades
// out.
class MultiMonitorTipOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr double visibleSeconds = 4.0;
    static constexpr Spring spring{0.3, 0.8};
    static constexpr int topMargin = 60;

    // Its timers run on `scheduler`, which outlives it.
    MultiMonitorTipOverlay(platform::Scheduler& scheduler, LayerBands& bands, std::function<void()> onHidden,
                           QWidget* parent = nullptr);
    // Shows the tip; a tip already showing keeps its first timer.
    void present();
    QFrame* frame() const { return m_frame; }
    // Where the tip rests once it has slid in.
    QRect restingGeometry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMotion();

    platform::Scheduler& m_scheduler;
    std::function<void()> m_onHidden;
    std::unique_ptr<platform::Timer> m_hide;
    QFrame* m_frame = nullptr;
    QPointer<PhotoLayerEffect> m_effect;
    AnimationFrames m_frames;
    SpringValue m_slide;
    SpringValue m_opacity;
};

// Explains the collage wall the first time a window shows it; "Got it!" hands back whether
// "Don't show this again" was ticked.
class CollageIntroOverlay final : public SlideshowCard {
    Q_OBJECT
public:
    CollageIntroOverlay(std::function<void(bool dontShowAgain)> onDismiss, platform::Scheduler& scheduler, LayerBands& bands,
                        QWidget* parent = nullptr);
    QCheckBox* dontShowAgain() const { return m_dontShowAgain; }
    void confirm();

private:
    std::function<void(bool)> m_onDismiss;
    QCheckBox* m_dontShowAgain = nullptr;
};

} // namespace engine
