/*
 * Draws a display style as a small picture and wraps it in a selectable card. The preset's mode
 * and layout choose one of three arrangements, worked out as a list of tiles for the current size
 * on each paint. Each tile is then filled with a thumbnail, or with a flat tone while there are
 * none. The card stacks picture and caption under a rounded frame. A click only runs the callback;
 * the card's look changes when its owner sets the selection.
 */
#include "Orvella/Interface/Views/PresetCard.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/ImageDrawing.h"
#include "Orvella/Interface/Views/RoundedFrame.h"
#include "Orvella/Interface/Views/ThemedLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace orvella {

namespace {

// One print: its centre as fractions of the miniature's width and height, and its turn in degrees,
// positive being clockwise as in QPainter.
struct Print {
    double x;
    double y;
    double angle;
};
// The memory table's three prints, later ones on top.
constexpr std::array<Print, 3> prints{{{0.32, 0.46, -13}, {0.66, 0.40, 9}, {0.50, 0.60, -3}}};
// Tile heights of the photo wall's four columns as fractions of the inner height; every column
// adds up to 0.96, so all four end level.
constexpr std::array<std::array<double, 3>, 4> wallColumns{{
    {0.42, 0.30, 0.24},
    {0.28, 0.44, 0.24},
    {0.34, 0.26, 0.36},
    {0.24, 0.38, 0.34},
}};
constexpr std::array<double, 4> placeholderTones{0.16, 0.21, 0.13, 0.19};
constexpr double wallMargin = 12;
constexpr double wallGap = 4;
constexpr double paperPadding = 4;
const QColor paper = QColor::fromRgbF(0.93f, 0.91f, 0.87f);
constexpr double cardRadius = 6;

} // namespace

PresetMiniature::PresetMiniature(const DisplayPreset& preset, QList<QImage> thumbnails, QWidget* parent)
    : QWidget(parent), m_preset(preset), m_thumbnails(std::move(thumbnails))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(cardHeight);
    setMinimumWidth(80);
}

void PresetMiniature::setThumbnails(QList<QImage> thumbnails)
{
    m_thumbnails = std::move(thumbnails);
    update();
}

QColor PresetMiniature::placeholderColour(int number)
{
    // The number must not be negative: the remainder would be negative too and turn into a huge
    // index.
    const double tone = placeholderTones[std::size_t(number % 4)];
    // Red and green are raised above blue, which makes the grey warm. Number 5 takes tone 5 % 4 =
    // 1, so 0.21 becomes about 0.26 red, 0.24 green and 0.21 blue.
    return QColor::fromRgbF(float(std::min(1.0, 1.25 * tone)), float(std::min(1.0, 1.12 * tone)), float(tone));
}

std::vector<PresetMiniature::Tile> PresetMiniature::tiles(const DisplayPreset& preset, QSizeF size)
{
    const double width = size.width();
    const double height = size.height();
    std::vector<Tile> result;
    if (preset.mode == PresetDisplayMode::collage && preset.layout == engine::CollageLayout::scatter) {
        // Both sides from the width alone: a wider card gives bigger prints.
        const QSizeF frame(0.34 * width, 0.26 * width);
        for (std::size_t index = 0; index < prints.size(); ++index) {
            // At 220 × 118 a print is 74.8 × 57.2. The first one is centred at (70.4, 54.28), so
            // its frame starts at (33, 25.68) before turning.
            const QPointF centre(prints[index].x * width, prints[index].y * height);
            result.push_back({int(index), QRectF(centre - QPointF(frame.width() / 2, frame.height() / 2), frame),
                              prints[index].angle, true});
        }
    } else if (preset.mode == PresetDisplayMode::collage) {
        // At 220 × 118 the inner height is 118 - 24 = 94 and a column is (220 - 24 - 12) / 4 = 46
        // wide. The tiles and two gaps of a column add up to 0.96 × 94 + 8 = 98.24, so it starts
        // at 12 - 2.12 = 9.88, a little above the margin.
        const double innerHeight = height - 2 * wallMargin;
        const double columnWidth = (width - 2 * wallMargin - 3 * wallGap) / 4;
        for (std::size_t column = 0; column < wallColumns.size(); ++column) {
            double columnHeight = wallGap * double(wallColumns[column].size() - 1);
            for (const double fraction : wallColumns[column])
                columnHeight += fraction * innerHeight;
            // The columns are a little taller than the inner frame and overflow it evenly.
            double y = wallMargin + (innerHeight - columnHeight) / 2;
            const double x = wallMargin + double(column) * (columnWidth + wallGap);
            for (std::size_t row = 0; row < wallColumns[column].size(); ++row) {
                const double tileHeight = wallColumns[column][row] * innerHeight;
                // Tiles are numbered down each column, so column 2, row 1 is number 7. The factor
                // 3 has to match the number of rows in wallColumns, or numbers would repeat or
                // skip.
                result.push_back({int(3 * column + row), QRectF(x, y, columnWidth, tileHeight), 0, false});
                y += tileHeight + wallGap;
            }
        }
    } else {
        // Every mode other than collage shows a single centred picture: at 220 × 118 it is 123.2 ×
        // 73.16 and starts at (48.4, 22.42).
        const QSizeF frame(0.56 * width, 0.62 * height);
        result.push_back({0, QRectF(QPointF((width - frame.width()) / 2, (height - frame.height()) / 2), frame), 0,
                          false});
    }
    return result;
}

void PresetMiniature::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.fillRect(rect(), Theme::background());
    for (const Tile& tile : tiles(m_preset, size())) {
        painter.save();
        // The origin moves to the tile's centre first, so that the turn is about that point; the
        // frame is then rebuilt around (0, 0). The save and restore around each tile keep its turn
        // from adding to the next.
        painter.translate(tile.frame.center());
        painter.rotate(tile.angle);
        const QRectF frame(QPointF(-tile.frame.width() / 2, -tile.frame.height() / 2), tile.frame.size());
        if (tile.onPaper) {
            const QRectF sheet = frame.adjusted(-paperPadding, -paperPadding, paperPadding, paperPadding);
            // A soft shadow, 2 down, fading out over 4.
            painter.setPen(Qt::NoPen);
            // Four faint layers are laid from the widest to the narrowest. Only the outermost
            // covers the rim, while all four overlap next to the sheet, so the darkness grows from
            // about 0.14 to about 0.45.
            for (int step = 4; step >= 1; --step) {
                QColor shadow(Qt::black);
                shadow.setAlphaF(float(0.55 / 4));
                painter.setBrush(shadow);
                painter.drawRoundedRect(sheet.translated(0, 2).adjusted(-step, -step, step, step), step, step);
            }
            painter.fillRect(sheet, paper);
        }
        // This check also keeps the modulo below from dividing by zero. With 5 thumbnails, tile 7
        // shows number 2.
        if (m_thumbnails.empty())
            painter.fillRect(frame, placeholderColour(tile.number));
        else
            drawFilling(painter, m_thumbnails[qsizetype(tile.number) % m_thumbnails.size()], frame);
        painter.restore();
    }
}

PresetCard::PresetCard(const DisplayPreset& preset, bool isSelected, QList<QImage> thumbnails,
                       std::function<void()> onSelect, QWidget* parent)
    : QAbstractButton(parent), m_preset(preset), m_onSelect(std::move(onSelect))
{
    // The checked state holds the selection. Since nextCheckState does nothing, a click leaves it
    // alone and only setChecked moves it.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_miniature = new PresetMiniature(preset, std::move(thumbnails), this);
    column->addWidget(m_miniature);

    m_caption = new QWidget(this);
    auto* caption = new QVBoxLayout(m_caption);
    caption->setContentsMargins(14, 12, 14, 14);
    caption->setSpacing(4);
    // The length is passed along with the pointer, so the text need not end in a zero byte.
    m_name = themedLabel(QString::fromUtf8(preset.name.data(), qsizetype(preset.name.size())), Theme::cardTitleFont(),
                         Theme::textPrimary(), m_caption);
    caption->addWidget(m_name);
    m_description = wrappingLabel(QString::fromUtf8(preset.description.data(), qsizetype(preset.description.size())),
                                  Theme::captionFont(), Theme::textSecondary(), m_caption);
    caption->addWidget(m_description);
    caption->addStretch(1);
    column->addWidget(m_caption, 1);

    // The frame paints over the corners instead of cutting them, so its ground colour has to match
    // what lies behind the card.
    m_frame = new RoundedFrame(cardRadius, Theme::background(), this);

    // Clicks anywhere on the card, the blank parts of the caption included, reach the button.
    for (QWidget* child : {static_cast<QWidget*>(m_miniature), m_caption, static_cast<QWidget*>(m_name),
                           static_cast<QWidget*>(m_description)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    setAccessibleName(m_name->text() + QStringLiteral(". ") + m_description->text());
    setChecked(isSelected);
    // Called directly, after the caption and frame exist: setSelected returns early when the state
    // is unchanged and would leave an unselected card without its colours.
    applySelection();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onSelect)
            m_onSelect();
    });
}

void PresetCard::setSelected(bool selected)
{
    if (selected == isChecked())
        return;
    setChecked(selected);
    applySelection();
}

void PresetCard::setThumbnails(QList<QImage> thumbnails)
{
    m_miniature->setThumbnails(std::move(thumbnails));
}

void PresetCard::applySelection()
{
    setGround(*m_caption, isChecked() ? Theme::surfaceRaised() : Theme::surface());
    if (isChecked())
        m_frame->setBorder(Theme::accent(*this), 1.5);
    else
        m_frame->setBorder(Theme::hairline(), 1);
}

// QAbstractButton declares paintEvent pure virtual, so the override has to exist even though it
// draws nothing.
void PresetCard::paintEvent(QPaintEvent*)
{
    // Children paint the card; the frame is drawn over them once they have.
}

} // namespace orvella
