/*
 * Measures and paints a translucent pill with one line of text and a few tag chips. setContent
 * stores what to show and asks for a repaint; pillSize works out the size from those fields, and
 * sizeHint, pillRect and paintEvent build on it. pillSize and paintEvent walk through the same row
 * of gaps, dots and texts, so a change to one has to be made in the other as well.
 */
#include "DisplayEngine/Screen/SlideshowInfoLabel.h"

#include "DisplayEngine/Core/ColorHex.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr double edgePadding = 16;
constexpr double horizontalPadding = 12;
constexpr double verticalPadding = 6;
constexpr double spacing = 8;
constexpr double chipSpacing = 4;
constexpr double dotSize = 8;
constexpr double cornerRadius = 8;

QFont systemFont(int points)
{
    QFont result;
    result.setPointSizeF(points);
    return result;
}

QString chipText(const Tag& tag) { return QString::fromStdString(tag.name); }
} // namespace

SlideshowInfoLabel::SlideshowInfoLabel(QWidget* parent) : QWidget(parent)
{
    // The widget may cover more than its pill, so mouse events pass through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString SlideshowInfoLabel::infoText(const ImageItem& item, FileDisplayFormat format,
                                     const std::map<std::string, std::string>& realFilenames)
{
    if (item.cloudSource) {
        const auto cached = realFilenames.find(item.cloudSource->imageId);
        const std::string name = cached != realFilenames.end() ? cached->second : item.relativePath;
        if (format == FileDisplayFormat::filenameOnly)
            return QString::fromStdString(name);
        return QString::fromUtf8(displayName(item.cloudSource->provider)) + "/" + QString::fromStdString(name);
    }
    return QString::fromStdString(item.displayText(format));
}

QString SlideshowInfoLabel::moreTagsText(std::size_t tagCount)
{
    // The test also guards the unsigned subtraction: for two tags, 2 - 3 would wrap to a huge
    // number.
    return tagCount > maximumChips ? QStringLiteral("+%1").arg(tagCount - maximumChips) : QString();
}

void SlideshowInfoLabel::setContent(QString text, std::vector<Tag> tags, double controlOpacity, bool atBottom)
{
    m_text = std::move(text);
    m_tags = std::move(tags);
    m_controlOpacity = controlOpacity;
    m_atBottom = atBottom;
    update();
}

// With five tags the width is the name, 8 + 1 + 8 for the divider, three chips of 8 + 2 + text +
// 4, the "+2", and 12 at both ends.
QSizeF SlideshowInfoLabel::pillSize() const
{
    const QFontMetricsF nameMetrics(systemFont(14));
    const QFontMetricsF chipMetrics(systemFont(12));
    double width = nameMetrics.horizontalAdvance(m_text);
    if (!m_tags.empty()) {
        width += spacing + 1 + spacing;
        const std::size_t shown = std::min<std::size_t>(m_tags.size(), maximumChips);
        for (std::size_t index = 0; index < shown; ++index)
            width += dotSize + 2 + chipMetrics.horizontalAdvance(chipText(m_tags[index])) + chipSpacing;
        // For three tags or fewer this text is empty and adds nothing.
        width += chipMetrics.horizontalAdvance(moreTagsText(m_tags.size()));
    }
    return {width + 2 * horizontalPadding, nameMetrics.height() + 2 * verticalPadding};
}

QSize SlideshowInfoLabel::sizeHint() const
{
    const QSizeF pill = pillSize();
    // Rounded up, because cutting off the fraction would make the widget smaller than the pill and
    // its margins.
    return {static_cast<int>(std::ceil(pill.width() + 2 * edgePadding)),
            static_cast<int>(std::ceil(pill.height() + 2 * edgePadding))};
}

QRectF SlideshowInfoLabel::pillRect() const
{
    const QSizeF pill = pillSize();
    // At the bottom, a pill 30 high in a widget 100 high starts at 100 - 16 - 30 = 54.
    const double y = m_atBottom ? height() - edgePadding - pill.height() : edgePadding;
    return {QPointF(edgePadding, y), pill};
}

void SlideshowInfoLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    QPainterPath shape;
    shape.addRoundedRect(pill, cornerRadius, cornerRadius);
    // The initial opacity of 0.4 gives an alpha of 0.32; the clamp keeps larger settings within
    // the range that fromRgbF accepts.
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(std::clamp(m_controlOpacity * 0.8, 0.0, 1.0))));

    double x = pill.left() + horizontalPadding;
    const double middle = pill.center().y();
    painter.setPen(Qt::white);
    painter.setFont(systemFont(14));
    const QFontMetricsF nameMetrics(painter.font());
    // drawText takes the baseline. With ascent 12 and descent 4 it lies 4 below the middle, so the
    // text reaches from 8 above to 8 below.
    painter.drawText(QPointF(x, middle + (nameMetrics.ascent() - nameMetrics.descent()) / 2), m_text);
    x += nameMetrics.horizontalAdvance(m_text);
    if (m_tags.empty())
        return;
    x += spacing;
    painter.fillRect(QRectF(x, middle - 6, 1, 12), QColor::fromRgbF(1, 1, 1, 0.5f));
    x += 1 + spacing;
    painter.setFont(systemFont(12));
    const QFontMetricsF chipMetrics(painter.font());
    const double baseline = middle + (chipMetrics.ascent() - chipMetrics.descent()) / 2;
    const std::size_t shown = std::min<std::size_t>(m_tags.size(), maximumChips);
    for (std::size_t index = 0; index < shown; ++index) {
        const Tag& tag = m_tags[index];
        // The dot has no outline, so the white pen must be set again before the chip's text.
        painter.setPen(Qt::NoPen);
        // A tag colour that gives no value is drawn as red.
        painter.setBrush(colorFromHex(tag.color).value_or(QColor(Qt::red)));
        painter.drawEllipse(QRectF(x, middle - dotSize / 2, dotSize, dotSize));
        x += dotSize + 2;
        painter.setPen(Qt::white);
        painter.drawText(QPointF(x, baseline), chipText(tag));
        x += chipMetrics.horizontalAdvance(chipText(tag)) + chipSpacing;
    }
    const QString more = moreTagsText(m_tags.size());
    if (!more.isEmpty()) {
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
        painter.drawText(QPointF(x, baseline), more);
    }
}

} // namespace engine
