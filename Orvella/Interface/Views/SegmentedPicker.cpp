/*
 * Shows a row of buttons with one marked as chosen. A click only emits the index of its segment;
 * the mark moves when the owner answers with setSelected, so the row keeps showing the owner's
 * state even if a pick is refused.
 */
#include "Orvella/Interface/Views/SegmentedPicker.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/FocusRing.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace orvella {

namespace {

class Segment final : public QAbstractButton {
public:
    Segment(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFont(Theme::bodyFont());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Leaves 14 on each side and 5 above and below: a text of 50 × 16 asks for 78 × 26.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 10};
    }

protected:
    // Left empty so that a click does not toggle the segment before the owner has decided.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-unit inset keeps the whole 1 wide outline inside the widget.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(bounds, 4, 4);
        painter.fillPath(shape, isChecked() ? Theme::accent(*this) : Theme::surface());
        painter.strokePath(shape, QPen(isChecked() ? Theme::accent(*this) : Theme::hairline(), 1));
        painter.setPen(isChecked() ? Theme::onAccent() : Theme::textPrimary());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (showsFocus(*this))
            drawFocusRing(painter, rect(), 4, Theme::accent(*this));
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (int index = 0; index < titles.size(); ++index) {
        auto* segment = new Segment(titles[index], this);
        m_segments.push_back(segment);
        row->addWidget(segment);
        // The index is captured by value, so each segment reports its own position. Clicking the
        // chosen segment emits too.
        connect(segment, &QAbstractButton::clicked, this, [this, index] { emit picked(index); });
    }
}

void SegmentedPicker::setSelected(int index)
{
    m_selected = index;
    // Goes through all segments, so the old mark is cleared in the same pass. An index outside the
    // row, such as -1, leaves none checked.
    for (std::size_t each = 0; each < m_segments.size(); ++each) {
        m_segments[each]->setChecked(int(each) == index);
        m_segments[each]->update();
    }
}

} // namespace orvella
