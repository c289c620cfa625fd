#pragma once

#include "Player/PlayerControlsModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace player {

// One button of the strip: a drawn symbol over its label; gold when selected.
class ControlButton final : public QAbstractButton {
    Q_OBJECT

public:
    enum class Symbol { pause, play, previous, next, photoWall, memoryTable, classic, exit };
    // A symbol's box, its gap to the label, and the least size a button takes.
    static constexpr int symbolSize = 20;
    static constexpr int symbolGap = 5;
    static constexpr int minimumHeight = 52;
    static constexpr int minimumLabelWidth = 64;
    static constexpr int padding = 16;
    ControlButton(Symbol symbol, const QString& label, bool selected, QWidget* parent = nullptr);
    Symbol symbol() const { return m_symbol; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Symbol m_symbol;
    bool m_selected;
    bool m_hovered = false;
};

// The strip, rebuilt from its model whenever the model changes: an overlay inside the player's
// window under the pointer, so that it shows above that window on every window manager and on
// Wayland, and on every workspace the window is on. It never takes the keyboard: the show's
// window keeps the focus.
class ControlsPanel final : public QWidget {
    Q_OBJECT

public:
    // Between the strip's rounded edge and its buttons.
    static constexpr int margin = 8;
    // Its mostly opaque ground, the buttons' ink over it and the chosen style's fill.
    static constexpr QColor ground{20, 18, 16};
    static constexpr double groundOpacity = 0.88;
    static constexpr QColor ink{236, 230, 220};
    static constexpr double inkOpacity = 0.78;
    static constexpr QColor chosenFill{200, 161, 90};
    explicit ControlsPanel(PlayerControlsModel& model, QWidget* parent = nullptr);
    std::vector<ControlButton*> buttons() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    PlayerControlsModel& m_model;
};

} // namespace player
