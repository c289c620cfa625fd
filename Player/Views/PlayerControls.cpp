/*
 * Draws the show's control strip and decides when it and the mouse pointer are visible. The panel
 * rebuilds its buttons from the model at each change signal, and a click comes back as a queued
 * call to one of the model's handlers. The controller watches the application's mouse moves once
 * startPointerTracking has run: a movement brings the pointer back, places the strip in the window
 * under it and asks the visibility rule whether to show it, and a timer asks again after a rest.
 * Strip and pointer disappear together at the end of a fade out, and tearDown undoes all of it.
 */
#include "Player/Views/PlayerControls.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

namespace player {

namespace {
// Dark is the strip's ground and the ink on a selected button, gold marks the selected button, and
// light at various alphas makes everything else.
const QColor dark(20, 18, 16);
const QColor light(236, 230, 220);
const QColor gold(200, 161, 90);

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The symbols, drawn in a 20 × 20 box.
void drawSymbol(QPainter& painter, ControlButton::Symbol symbol, const QRectF& box, const QColor& colour)
{
    // After the move and the scale, all numbers below are in 20ths of the box, pen widths
    // included, so a symbol keeps its proportions at other sizes.
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 20.0, box.height() / 20.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    using Symbol = ControlButton::Symbol;
    // The upright side stands at x0 and the tip at x1, so x0 greater than x1 points left: previous
    // runs from 16 to 6, where its tip meets the bar that covers 4 to 6.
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
    // Squares 4 wide at a step of 5 start at 3, 8 and 13, which leaves gaps of 1 and ends at 17,
    // an equal margin of 3 on both sides.
    case Symbol::photoWall:
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                painter.drawRect(QRectF(3 + column * 5, 3 + row * 5, 4, 4));
        break;
    case Symbol::memoryTable:
        // The tilt and the outline pen belong to the back card alone; the inner restore brings
        // back the plain fill for the upright card in front. Moving the origin to 10, 10 first
        // makes it turn about the middle of the box.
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

// Selected text is heavier and so may be wider: measuring and painting must both ask for the font
// with the same flag.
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
    // A plain widget paints no ground of its own without this, and the palette colour below would
    // not show.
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
    setText(label);
    setAccessibleName(label);
    // A click must not move the keyboard focus from the window to the button.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

QSize ControlButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont(m_selected));
    // A label 40 wide gets the minimum, 64 + 16 = 80; one 90 wide gets 106. The height stays 52
    // until the text line is taller than 27, as symbol and gap take 25.
    return {std::max(64, metrics.horizontalAdvance(text())) + 16, std::max(52, 20 + 5 + metrics.height())};
}

void ControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selected comes before hovered, here and for the ink, so the chosen style looks the same
    // under the pointer.
    const QColor fill = m_selected ? gold : m_hovered ? withAlpha(light, 0.10) : QColor(Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 9, 9);

    const QColor ink = m_selected ? dark : m_hovered ? light : withAlpha(light, 0.78);
    const QFontMetrics metrics(labelFont(m_selected));
    const double contentHeight = 20 + 5 + metrics.height();
    // Symbol, gap and label are centred as one block: in a height of 52 with a text line of 16 the
    // block is 41, so the symbol starts at 5.5 and the label at 30.5.
    const double top = (height() - contentHeight) / 2;
    drawSymbol(painter, m_symbol, QRectF((width() - 20) / 2.0, top, 20, 20), ink);
    painter.setFont(labelFont(m_selected));
    painter.setPen(ink);
    painter.drawText(QRectF(0, top + 25, width(), metrics.height()), Qt::AlignHCenter, text());
}

void ControlButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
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
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    // The layout holds the strip at exactly the size its buttons need, so it grows and shrinks
    // with each rebuild.
    row->setSizeConstraint(QLayout::SetFixedSize);
    connect(&m_model, &PlayerControlsModel::changed, this, &ControlsPanel::rebuild);
    rebuild();
}

// Gives the buttons from left to right. The style buttons sit in a nested layout, hence the
// recursion; dividers and spacings match neither branch and are passed over.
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

// Empties the row and fills it again from the model, rather than altering single buttons; a button
// pointer got from buttons() is therefore good only until the next change.
void ControlsPanel::rebuild()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    // A button may be rebuilt away while its own click runs: it leaves at once, dies later.
    const auto retire = [](QWidget* widget) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    };
    while (auto* item = row->takeAt(0)) {
        if (auto* widget = item->widget())
            retire(widget);
        if (auto* inner = item->layout()) {
            // Deleting a layout does not delete the widgets it arranges, so the nested ones are
            // retired one by one before their layout goes with the outer item.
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
    // The actions capture the model and not the strip, so a queued one can still run when the
    // strip has gone. Handlers are looked up when the action runs and called without a check, so
    // they must be set before their button can be clicked.
    auto& model = m_model;
    if (model.hasShow()) {
        const bool paused = model.isPaused();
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
        // The style is copied into the action because the array is local and gone by the time of a
        // click.
        for (const auto& [style, look] : choices)
            add(styles, look.first, QString::fromUtf8(look.second), model.style() == style,
                [&model, style = style] { model.onStyle(style); });
        row->addLayout(styles);
        row->addSpacing(6);
        row->addWidget(divider(this));
        row->addSpacing(6);
    }
    // Exit stands outside the condition, so a holding screen without a show still offers a way
    // out.
    add(row, ControlButton::Symbol::exit, QStringLiteral("Exit"), false, [&model] { model.onExit(); });
    adjustSize();
}

void ControlsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(light, 0.12), 1));
    painter.setBrush(withAlpha(dark, 0.88));
    // Half a pixel in on each side, the one pixel outline falls on whole pixels and is not cut off
    // at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

PlayerControlsController::PlayerControlsController(PlayerControlsModel& model) : m_model(model) {}

// The override cursor belongs to the application, so a hidden pointer would outlast the controller
// if it were not given back here.
PlayerControlsController::~PlayerControlsController() { tearDown(); }

void PlayerControlsController::startPointerTracking()
{
    // A second call changes nothing, so callers need not know whether tracking already runs; after
    // tearDown it can start again.
    if (m_tracking || !QCoreApplication::instance())
        return;
    m_tracking = true;
    // The pointer as it is now does not count as a movement.
    m_lastPointer = QCursor::pos();
    QCoreApplication::instance()->installEventFilter(this);
}

void PlayerControlsController::tearDown()
{
    if (m_tracking && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_tracking = false;
    m_restTimer.reset();
    if (auto* fading = m_fade.data())
        fading->stop();
    // The opacity effect and any fade are the strip's children and go with it.
    delete m_panel.data();
    m_visibility = {};
    m_shown = false;
    showPointer();
}

// Hides the strip at once, without a fade, and forgets the last movement. Unlike tearDown it
// leaves the event filter on, so the next movement can bring the strip back.
void PlayerControlsController::reset()
{
    m_visibility = {};
    m_restTimer.reset();
    setShown(false, false);
}

bool PlayerControlsController::eventFilter(QObject* watched, QEvent* event)
{
    // Each movement reaches the window first; the widget-level copy of it is the same move.
    if (event->type() == QEvent::MouseMove && watched->isWindowType())
        pointerMoved(static_cast<QMouseEvent*>(event)->globalPosition());
    // The base returns false, so movements are only observed and still reach the windows and
    // buttons.
    return QObject::eventFilter(watched, event);
}

void PlayerControlsController::pointerMoved(QPointF globalPosition)
{
    // A move event without a change of position must not wake the strip.
    if (m_lastPointer && *m_lastPointer == globalPosition)
        return;
    m_lastPointer = globalPosition;
    m_visibility.lastMovement = platform::Scheduler::current().clock().now();
    showPointer();
    // The strip is placed only while it is not shown, so it stays put as the pointer travels
    // towards it.
    if (!m_shown)
        place(globalPosition);
    // The order matters: the rule is first asked on the movement alone, and only then is the
    // pointer tested against the strip, since evaluate may just have shown it. The timer's later
    // check sees the fresh answer.
    m_visibility.pointerOnStrip = false;
    evaluate();
    m_visibility.pointerOnStrip = m_shown && m_panel && panelGeometry().contains(globalPosition.toPoint());
    QPointer<PlayerControlsController> self(this);
    // Each movement replaces the timer, so the check is counted from the latest one.
    m_restTimer = platform::Scheduler::current().schedule(
        platform::Seconds(ControlsVisibility::restSeconds), platform::Repeat::once, [self] {
            if (auto* controller = self.data())
                controller->evaluate();
        });
}

// In global coordinates, to compare with the pointer; without a strip the rectangle is empty and
// contains no point.
QRect PlayerControlsController::panelGeometry() const
{
    const ControlsPanel* panel = m_panel.data();
    if (!panel)
        return {};
    return QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
}

void PlayerControlsController::place(QPointF globalPosition)
{
    // The player's window under the pointer; the strip lies inside it, along its bottom.
    QWidget* under = QApplication::widgetAt(globalPosition.toPoint());
    QWidget* host = under ? under->window() : nullptr;
    if (!host || host->isHidden())
        return;
    ControlsPanel* panel = m_panel.data();
    if (!panel) {
        panel = new ControlsPanel(m_model, host);
        m_panel = panel;
        auto* opacity = new QGraphicsOpacityEffect(panel);
        // Starts invisible, so that the first fade in has somewhere to come from.
        opacity->setOpacity(0);
        panel->setGraphicsEffect(opacity);
        m_opacity = opacity;
    } else if (panel->parentWidget() != host) {
        // Changing the parent hides a widget; setShown shows it again.
        panel->setParent(host);
    }
    panel->adjustSize();
    const QSize size = panel->sizeHint();
    const QRect area = host->rect();
    // QRect's centre and bottom fall one short, hence the + 1. In a 1920 × 1080 window a strip of
    // 600 × 68 starts at 959 + 1 - 300 = 660, and its lower edge is bottomGap above 1080.
    panel->setGeometry(QRect(QPoint(area.center().x() + 1 - size.width() / 2, area.bottom() + 1 - bottomGap - size.height()),
                             size));
}

void PlayerControlsController::evaluate()
{
    const bool wanted = m_visibility.wantsShown(platform::Scheduler::current().clock().now());
    // Acts only on a change, so a stream of movements does not restart a fade already under way.
    if (wanted != m_shown)
        setShown(wanted, true);
}

void PlayerControlsController::setShown(bool shown, bool animated)
{
    // Set before anything else, as the finished step below reads it to tell a fade out from a fade
    // in.
    m_shown = shown;
    ControlsPanel* panel = m_panel.data();
    if (!panel)
        return;
    // A fade stopped halfway does not report finished, so a fade out overtaken by a new movement
    // cannot hide the strip.
    if (auto* fading = m_fade.data())
        fading->stop();
    if (shown) {
        panel->adjustSize();
        panel->show();
        panel->raise();
    }
    const double target = shown ? 1 : 0;
    const double seconds = animated ? (shown ? fadeInSeconds : fadeOutSeconds) : 0;
    QPointer<PlayerControlsController> self(this);
    auto finished = [self] {
        auto* controller = self.data();
        ControlsPanel* strip = controller ? controller->m_panel.data() : nullptr;
        if (strip && !controller->m_shown) {
            // Hidden for good and not just transparent: at opacity 0 the strip would still take
            // clicks.
            strip->hide();
            controller->hidePointer();
        }
    };
    QGraphicsOpacityEffect* opacity = m_opacity.data();
    if (seconds <= 0 || !opacity) {
        if (opacity)
            opacity->setOpacity(target);
        finished();
        return;
    }
    auto* fade = new QPropertyAnimation(opacity, "opacity", panel);
    fade->setDuration(static_cast<int>(seconds * 1000));
    // With no start value given, the fade begins at the present opacity, so one reversed halfway
    // goes on without a jump.
    fade->setEndValue(target);
    connect(fade, &QPropertyAnimation::finished, this, finished);
    m_fade = fade;
    // The animation deletes itself when it ends or is stopped, so m_fade must not delete it.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PlayerControlsController::hidePointer()
{
    // Qt keeps override cursors on a stack. The flag pairs each set with one restore; a second set
    // would leave the pointer blank after showPointer.
    if (m_pointerHidden)
        return;
    m_pointerHidden = true;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

void PlayerControlsController::showPointer()
{
    if (!m_pointerHidden)
        return;
    m_pointerHidden = false;
    QGuiApplication::restoreOverrideCursor();
}

} // namespace player
