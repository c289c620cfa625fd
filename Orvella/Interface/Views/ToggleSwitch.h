#pragma once

#include <QAbstractButton>

namespace orvella {

// A switch with its text as the label, tinted with the shell's accent. The owner decides
// what it shows: a click reports the wanted state through toggled(), and the owner calls
// setChecked with what the model then says (a refused change snaps back).
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize trackSize{32, 18};
    static constexpr int labelGap = 10;
    // Room around the track for the focus ring.
    static constexpr int ringRoom = 3;

    explicit ToggleSwitch(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The switch's track, beside the label.
    QRect trackRect() const;

signals:
    void switched(bool wanted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
};

} // namespace orvella
