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
    explicit ControlsPanel(PlayerControlsModel& model, QWidget* parent = nullptr);
    std::vector<ControlButton*> buttons() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    PlayerControlsModel& m_model;
};

} // namespace player
