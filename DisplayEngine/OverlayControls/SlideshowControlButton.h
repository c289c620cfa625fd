#pragma once

#include "DisplayEngine/Screen/AnimationFrames.h"

#include <QAbstractButton>
#include <QPixmap>

#include <functional>
#include <optional>

namespace engine {

class SlideshowViewModel;

// The round symbol button of the control bar and its menus: white, dimmed while disabled,
// a little larger while the pointer rests on it. A click runs its action and keeps the
// controls up; the pointer entering it restarts their hide timer.
class SlideshowControlButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double hoverScale = 1.1;
    static constexpr double hoverSeconds = 0.1;
    static constexpr double disabledOpacity = 0.3;

    // Its hover grows on `scheduler`, which outlives it.
    SlideshowControlButton(QString systemName, std::function<void()> action, bool isDisabled, double controlIconSize,
                           SlideshowViewModel& viewModel, platform::Scheduler& scheduler, QWidget* parent = nullptr);

    const QString& systemName() const { return m_systemName; }
    bool isDisabled() const { return m_isDisabled; }
    bool isHovered() const { return m_isHovered; }
    double currentScale() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_systemName;
    std::function<void()> m_action;
    bool m_isDisabled;
    double m_controlIconSize;
    SlideshowViewModel& m_viewModel;
    bool m_isHovered = false;
    std::optional<AnimationRecord> m_scale;
    AnimationFrames m_frames;
    QPixmap m_pixmap; // drawn once, at the hovered size
};

} // namespace engine
