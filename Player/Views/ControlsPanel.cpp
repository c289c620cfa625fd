/*
 * Draws a strip of hand-painted buttons and fills it from the controls model. Each change of the
 * model empties the row and builds it again, so the buttons keep no state beyond their hover and
 * the model alone decides what shows. A click travels the other way: it queues a call on the
 * model, whose change signal may then bring the next rebuild. Measuring and painting a button
 * share one font function and the same size constants, which must stay in step.
 */
#include "Player/Views/ControlsPanel.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace player {

namespace {
const QColor dark = ControlsPanel::ground;
const QColor light = ControlsPanel::ink;
const QColor gold = ControlsPanel::chosenFill;

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The symbols, drawn in a 20 × 20 box.
void drawSymbol(QPainter& painter, ControlButton::Symbol symbol, const QRectF& box, const QColor& colour)
{
    // Saved and restored because the caller goes on to draw the label with this painter in widget
    // coordinates.
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 20.0, box.height() / 20.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    using Symbol = ControlButton::Symbol;
    // x0 is the upright edge and x1 the tip, so the order of the two sets the direction: (6, 16)
    // points right, (16, 6) points left.
    auto triangle = [&](double x0, double x1) {
        QPainterPath path;
        path.moveTo(x0, 4);
        path.lineTo(x1, 10);
        path.lineTo(x0, 16);
        path.closeSubpath();
        painter.drawPath(path);
    };
    switch (symbol) {
    case Symbol::pause:
        painter.drawRoundedRect(QRectF(5, 4, 3.5, 12), 1, 1);
        painter.drawRoundedRect(QRectF(11.5, 4, 3.5, 12), 1, 1);
        break;
    case Symbol::play:
        triangle(6, 16);
        break;
    case Symbol::previous:
        painter.drawRect(QRectF(4, 4, 2, 12));
        triangle(16, 6);
        break;
    case Symbol::next:
        triangle(4, 14);
        painter.drawRect(QRectF(14, 4, 2, 12));
        break;
    case Symbol::photoWall:
        // Squares of 4 at a pitch of 5 start at 3, 8 and 13 and end at 17, which leaves 3 units
        // free on both sides of the box.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                painter.drawRect(QRectF(3 + column * 5, 3 + row * 5, 4, 4));
        break;
    case Symbol::memoryTable:
        // The tilt, the pen and the empty brush are for the outlined card alone; the restore
        // brings back the filled brush for the second, upright card.
        painter.save();
        painter.translate(10, 10);
        painter.rotate(-12);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 1.5));
        painter.drawRect(QRectF(-7, -5, 12, 9));
        painter.restore();
        painter.drawRect(QRectF(6, 7, 11, 8));
        break;
    case Symbol::classic:
        painter.drawRoundedRect(QRectF(2, 5, 16, 10), 1.5, 1.5);
        break;
    case Symbol::exit:
        painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5, 5), QPointF(15, 15));
        painter.drawLine(QPointF(15, 5), QPointF(5, 15));
        break;
    }
    painter.restore();
}

// Used for both measuring and painting. The heavier weight of a selected label is wider, so
// sizeHint must ask with the same flag as paintEvent or the text could be cut.
QFont labelFont(bool selected)
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 36);
    // A plain QWidget paints no background of its own as a child; with this set it fills itself
    // from the palette's Window colour below.
    line->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, withAlpha(light, 0.14));
    line->setPalette(palette);
    return line;
}
} // namespace

ControlButton::ControlButton(Symbol symbol, const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_selected(selected)
{
    // The label is kept as the base class's text, which sizeHint and paintEvent read back through
    // text().
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

// The padding is added after the minimum is applied: a label 40 wide gives 64 + 16 = 80, one 100
// wide gives 116. For the height, text 17 high gives 20 + 5 + 17 = 42, which the minimum raises to
// 52.
QSize ControlButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont(m_selected));
    return {std::max(minimumLabelWidth, metrics.horizontalAdvance(text())) + padding,
            std::max(minimumHeight, symbolSize + symbolGap + metrics.height())};
}

void ControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection is tested before hover, here and for the ink, so a selected button looks the same
    // under the pointer.
    const QColor fill = m_selected ? gold : m_hovered ? withAlpha(light, 0.10) : QColor(Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 9, 9);

    const QColor ink = m_selected ? dark : m_hovered ? light : withAlpha(light, ControlsPanel::inkOpacity);
    const QFontMetrics metrics(labelFont(m_selected));
    const double contentHeight = symbolSize + symbolGap + metrics.height();
    // Centres symbol, gap and label as one block: in a height of 52 with text 17 high, the block
    // is 42 and starts at 5.
    const double top = (height() - contentHeight) / 2;
    drawSymbol(painter, m_symbol, QRectF((width() - symbolSize) / 2.0, top, symbolSize, symbolSize), ink);
    painter.setFont(labelFont(m_selected));
    painter.setPen(ink);
    painter.drawText(QRectF(0, top + symbolSize + symbolGap, width(), metrics.height()), Qt::AlignHCenter, text());
}

void ControlButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // Hover changes colours only, never the size hint, so a repaint is enough and the layout is
    // left alone.
    update();
    QAbstractButton::enterEvent(event);
}

void ControlButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ControlsPanel::ControlsPanel(PlayerControlsModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    // Leaves the corners outside the rounded ground see-through, since paintEvent does not cover
    // them.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(6);
    // Holds the strip at the size its layout asks for, so it grows and shrinks with the buttons
    // that rebuild puts in.
    row->setSizeConstraint(QLayout::SetFixedSize);
    // The row layout must exist before the first rebuild, which takes it from layout() and casts
    // it without a check.
    connect(&m_model, &PlayerControlsModel::changed, this, &ControlsPanel::rebuild);
    rebuild();
}

// Walks the layouts rather than the child widgets, so the buttons come in the order they show,
// those of the nested style row included. Dividers fail the cast and spacers have neither widget
// nor layout, so both are passed over.
std::vector<ControlButton*> ControlsPanel::buttons() const
{
    std::vector<ControlButton*> found;
    std::function<void(QLayout*)> collect = [&](QLayout* from) {
        for (int index = 0; index < from->count(); ++index) {
            auto* item = from->itemAt(index);
            if (auto* button = qobject_cast<ControlButton*>(item->widget()))
                found.push_back(button);
            else if (item->layout())
                collect(item->layout());
        }
    };
    collect(layout());
    return found;
}

void ControlsPanel::rebuild()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    // A button may be rebuilt away while its own click runs: it leaves at once, dies later.
    const auto retire = [](QWidget* widget) {
        // Once it has no parent the widget is no longer part of the strip, and deleteLater frees
        // it from the event loop, after the handler now running has returned.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    };
    // takeAt hands over the item but not its widget, so the two are disposed of separately: the
    // item by delete, the widget by retire.
    while (auto* item = row->takeAt(0)) {
        if (auto* widget = item->widget())
            retire(widget);
        // A nested layout is its own item, so the delete below frees it too. It is emptied first
        // because deleting a layout does not delete the widgets it arranged.
        if (auto* inner = item->layout()) {
            while (auto* innerItem = inner->takeAt(0)) {
                if (innerItem->widget())
                    retire(innerItem->widget());
                delete innerItem;
            }
        }
        delete item;
    }
    auto add = [&](QBoxLayout* into, ControlButton::Symbol symbol, const QString& label, bool selected,
                   std::function<void()> action) {
        auto* button = new ControlButton(symbol, label, selected, this);
        // The strip lives in the show's window, which a style change or an exit takes away:
        // the action runs once the click is over.
        connect(button, &QAbstractButton::clicked, &m_model,
                [this, action = std::move(action)] { QMetaObject::invokeMethod(&m_model, action, Qt::QueuedConnection); });
        into->addWidget(button);
    };
    // The actions capture this reference, which stands for the model itself and not for a local,
    // so they stay valid after rebuild returns.
    auto& model = m_model;
    // Without a show the strip holds nothing but Exit.
    if (model.hasShow()) {
        const bool paused = model.isPaused();
        // Symbol and label name what the click will do, not the present state: a paused show
        // offers Play.
        add(row, paused ? ControlButton::Symbol::play : ControlButton::Symbol::pause,
            paused ? QStringLiteral("Play") : QStringLiteral("Pause"), false, [&model] { model.onTogglePause(); });
        add(row, ControlButton::Symbol::previous, QStringLiteral("Previous"), false, [&model] { model.onPrevious(); });
        add(row, ControlButton::Symbol::next, QStringLiteral("Next"), false, [&model] { model.onNext(); });
        row->addSpacing(6);
        row->addWidget(divider(this));
        row->addSpacing(6);
        auto* styles = new QHBoxLayout;
        styles->setSpacing(2);
        const std::pair<PlayerStyle, std::pair<ControlButton::Symbol, const char*>> choices[] = {
            {PlayerStyle::photoWall, {ControlButton::Symbol::photoWall, "Photo Wall"}},
            {PlayerStyle::memoryTable, {ControlButton::Symbol::memoryTable, "Memory Table"}},
            {PlayerStyle::classic, {ControlButton::Symbol::classic, "Classic"}},
        };
        // The style is copied into the action because the binding refers to the local array, which
        // is gone by the time of a click.
        for (const auto& [style, look] : choices)
            add(styles, look.first, QString::fromUtf8(look.second), model.style() == style,
                [&model, style = style] { model.onStyle(style); });
        row->addLayout(styles);
        row->addSpacing(6);
        row->addWidget(divider(this));
        row->addSpacing(6);
    }
    add(row, ControlButton::Symbol::exit, QStringLiteral("Exit"), false, [&model] { model.onExit(); });
    adjustSize();
}

void ControlsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(light, 0.12), 1));
    painter.setBrush(withAlpha(dark, groundOpacity));
    // A one-pixel pen is centred on its path, so insetting by half a pixel keeps the whole edge
    // line inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

} // namespace player
