#pragma once

#include <QWidget>

namespace orvella {

// Lies over its parent's children and rounds them off: the corners outside the rounded
// rectangle take the ground colour, and a border is stroked inside the edge. It follows the
// parent's size, stays on top and lets every click through. It draws the parent's focus ring
// too, which the children would otherwise cover.
class RoundedFrame final : public QWidget {
    Q_OBJECT
public:
    RoundedFrame(double radius, const QColor& ground, QWidget* parent);

    void setBorder(const QColor& colour, double width);
    QColor borderColour() const { return m_borderColour; }
    double borderWidth() const { return m_borderWidth; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QColor m_ground;
    QColor m_borderColour;
    double m_borderWidth = 1;
};

} // namespace orvella
