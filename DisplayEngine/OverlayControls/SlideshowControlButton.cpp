/*
 * Paints a symbol whose size follows an animated hover scale, and reports clicks and pointer entry
 * to the view model. Enter and leave events go to setHovered, which records an animation from the
 * present scale; its frames ask for repaints, and paintEvent reads the scale back through
 * currentScale. The symbol itself is rendered on the first paint and stretched to the current size
 * after that.
 */
#include "DisplayEngine/OverlayControls/SlideshowControlButton.h"

#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Screen/ScreenSymbols.h"

#include <QPainter>

#include <cmath>

namespace engine {

SlideshowControlButton::SlideshowControlButton(QString systemName, std::function<void()> action, bool isDisabled,
                                               double controlIconSize, SlideshowViewModel& viewModel,
                                               platform::Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(std::move(systemName))
    , m_action(std::move(action))
    , m_isDisabled(isDisabled)
    , m_controlIconSize(controlIconSize)
    , m_viewModel(viewModel)
    , m_frames(scheduler)
{
    setEnabled(!isDisabled);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // The view model is used after the action returns, so an action must not delete this button on
    // the spot.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
        m_viewModel.revealControls();
    });
}

QSize SlideshowControlButton::sizeHint() const
{
    // Room for the grown symbol, so hovering never moves its neighbours.
    const int side = static_cast<int>(std::ceil(m_controlIconSize * hoverScale)) + 2;
    // An icon size of 24 grows to 26.4, which rounds up to 27 and gives a side of 29.
    return {side, side};
}

double SlideshowControlButton::currentScale() const
{
    if (!m_scale)
        return m_isHovered ? hoverScale : 1.0;
    return m_scale->valueAt(m_frames.now());
}

void SlideshowControlButton::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    // Read before m_isHovered changes: with no record yet, currentScale falls back on that flag
    // and would return the target. Leaving halfway also shrinks from the size reached, without a
    // jump.
    const double from = currentScale();
    m_isHovered = hovered;
    m_scale = AnimationRecord{m_frames.now(),
                              hoverSeconds, AnimationCurve::easeInOut, from, hovered ? hoverScale : 1.0};
    m_frames.run(*m_scale, [this] { update(); });
    update();
}

void SlideshowControlButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
    if (m_viewModel.showControls())
        m_viewModel.restartControlHideTimer();
}

void SlideshowControlButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void SlideshowControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = m_controlIconSize * currentScale();
    const QRectF target(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    QColor colour = Qt::white;
    if (m_isDisabled)
        colour.setAlphaF(disabledOpacity);
    // Name, size and disabled state are fixed at construction, so the cached symbol keeps the
    // right colour.
    if (m_pixmap.isNull())
        m_pixmap = ScreenSymbols::pixmap(m_systemName, m_controlIconSize * hoverScale, colour,
                                         std::max(2.0, devicePixelRatioF()));
    painter.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
}

} // namespace engine
