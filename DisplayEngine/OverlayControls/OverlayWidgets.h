#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QWidget>

class QLabel;

// The small pieces the overlay controls are drawn with.
namespace engine::overlay {

QColor white(double opacity);
// A label of plain text, centred, in `colour` at `points`.
QLabel* plainLabel(const QString& text, double points, const QColor& colour, QWidget* parent, bool medium = false);

// The dark rounded panel behind the bar and the top row's capsules.
class Panel final : public QWidget {
public:
    Panel(double opacity, double radius, QWidget* parent) : QWidget(parent), m_opacity(opacity), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
    double m_radius;
};

// One of the three scope buttons: its symbol on the scope's colour while that scope holds.
class ScopeButton final : public QAbstractButton {
public:
    ScopeButton(const QString& symbol, QColor background, double points, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_symbol;
    QColor m_background;
    double m_points;
};

// The scope row's rounded outline, drawn over the buttons it clips.
class ScopeRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace engine::overlay
