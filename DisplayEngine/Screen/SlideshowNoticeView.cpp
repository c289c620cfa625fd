/*
 * Paints a message pill that fades and slides in and out. When the notice appears or goes,
 * setMessage records an animation and runs it on m_frames with a repaint as its callback; presence
 * reads the record at the current time, and paintEvent takes opacity and offset from that.
 * m_shownText keeps the last message, so the pill still has its text while it leaves.
 */
#include "DisplayEngine/Screen/SlideshowNoticeView.h"

#include "DisplayEngine/Screen/ScreenSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace engine {

namespace {
constexpr double noticeHorizontalPadding = 20;
constexpr double noticeVerticalPadding = 14;
constexpr double symbolSpacing = 12;
constexpr double symbolSize = 18;
constexpr double noticeCornerRadius = 12;

QFont messageFont()
{
    QFont font;
    font.setPointSizeF(14);
    font.setWeight(QFont::Medium);
    return font;
}
} // namespace

SlideshowNoticeView::SlideshowNoticeView(platform::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_frames(scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double SlideshowNoticeView::presence() const
{
    // The record stays after the animation has ended, so valueAt is also asked about later times.
    if (!m_presence)
        return m_message ? 1 : 0;
    return m_presence->valueAt(m_frames.now());
}

void SlideshowNoticeView::setMessage(std::optional<QString> message, QString symbol)
{
    m_symbol = std::move(symbol);
    if (message == m_message) {
        update();
        return;
    }
    const bool wasShown = m_message.has_value();
    // Read before m_message changes: for the first notice there is no record yet, and presence
    // would already answer 1, leaving nothing to fade in.
    const double from = presence();
    m_message = std::move(message);
    if (m_message)
        m_shownText = *m_message;
    // One message replacing another swaps the text in place without a new animation.
    if (wasShown != m_message.has_value()) {
        m_presence = AnimationRecord{m_frames.now(),
                                     animationSeconds, AnimationCurve::easeInOut, from, m_message ? 1.0 : 0.0};
        m_frames.run(*m_presence, [this] { update(); });
    }
    update();
}

QRectF SlideshowNoticeView::pillRect() const
{
    // In a widget 400 wide, a text of 100 gives a pill of 40 + 18 + 12 + 100 = 170, which starts
    // at 115.
    const QFontMetricsF metrics(messageFont());
    const QSizeF pill(noticeHorizontalPadding * 2 + symbolSize + symbolSpacing + metrics.horizontalAdvance(m_shownText),
                      noticeVerticalPadding * 2 + std::max(symbolSize, metrics.height()));
    return {QPointF((width() - pill.width()) / 2, height() - bottomDistance - pill.height()), pill};
}

void SlideshowNoticeView::paintEvent(QPaintEvent*)
{
    const double shown = presence();
    if (shown <= 0 || m_shownText.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown);
    // For a pill 46 high, a presence of 0 shifts it down by 120 + 46 = 166, which puts its top
    // exactly on the widget's bottom edge.
    QRectF pill = pillRect();
    // Moves in from below the bottom edge.
    pill.translate(0, (1 - shown) * (bottomDistance + pill.height()));
    QPainterPath shape;
    // The shadow is the same shape 5 lower, painted first so that the body covers the rest of it.
    shape.addRoundedRect(pill.translated(0, 5), noticeCornerRadius, noticeCornerRadius);
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.3f));
    QPainterPath body;
    body.addRoundedRect(pill, noticeCornerRadius, noticeCornerRadius);
    painter.fillPath(body, QColor::fromRgbF(0, 0, 0, 0.85f));
    const QRectF symbolRect(pill.left() + noticeHorizontalPadding, pill.center().y() - symbolSize / 2, symbolSize, symbolSize);
    const QPixmap glyph = ScreenSymbols::pixmap(m_symbol, symbolSize, Qt::white);
    painter.drawPixmap(symbolRect, glyph, QRectF(glyph.rect()));
    painter.setPen(Qt::white);
    painter.setFont(messageFont());
    painter.drawText(QRectF(symbolRect.right() + symbolSpacing, pill.top(), pill.right() - symbolRect.right(), pill.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_shownText);
}

} // namespace engine
