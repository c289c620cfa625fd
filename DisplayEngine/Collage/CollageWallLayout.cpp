#include "DisplayEngine/Collage/CollageWallLayout.h"

#include "DisplayEngine/Collage/CollageWall.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double spacing = CollageWall::flowSpacing;

void layoutMosaic(const CollageWall& wall, QSizeF size, CollageWallLayout& layout)
{
    const std::vector<QRectF> rectangles = wall.currentTemplate();
    const std::size_t count = std::min(rectangles.size(), wall.slotItems().size());
    for (std::size_t slot = 0; slot < count; ++slot) {
        const QRectF& r = rectangles[slot];
        const double width = r.width() * size.width() - spacing;
        const double height = r.height() * size.height() - spacing;
        const QPointF centre(r.center().x() * size.width(), r.center().y() * size.height());
        layout.tiles.push_back({static_cast<int>(slot), -1,
                                QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), 0,
                                static_cast<int>(slot)});
    }
}

} // namespace

double collageCardBase(QSizeF size) { return std::min(size.width(), size.height()) * 0.34; }

namespace {

void layoutScatter(const CollageWall& wall, QSizeF size, CollageWallLayout& layout)
{
    layout.cardBase = collageCardBase(size);
    const auto& drops = wall.drops();
    for (std::size_t index = 0; index < drops.size(); ++index)
        layout.tiles.push_back(placeCollageCard(drops[index], static_cast<int>(index), size));
}

QRectF tileRect(bool horizontal, double along, double across, double length, double crossSize)
{
    return horizontal ? QRectF(along, across, length, crossSize) : QRectF(across, along, crossSize, length);
}

void layoutFlow(const CollageWall& wall, QSizeF size, double time, CollageWallLayout& layout)
{
    const bool horizontal = wall.isHorizontal();
    const double cross = horizontal ? size.height() : size.width();
    const double mainLength = horizontal ? size.width() : size.height();
    const int columns = wall.flowColumnCount(size.width(), size.height());
    const double crossSize = (cross - (columns + 1) * spacing) / columns;
    layout.columns = columns;
    layout.crossSize = crossSize;
    const auto& items = wall.slotItems();
    const bool scrolling =
        wall.settings().flowInfiniteScroll() && wall.role() != CollageRole::mirrorFollower;
    const double offset = scrolling ? wall.scrollOffset(time) : 0;

    int z = 0;
    for (int line = 0; line < columns; ++line) {
        const std::vector<int> lineSlots = wall.slotsOfLine(line, columns);
        const double lineStart = spacing + line * (crossSize + spacing);
        if (!scrolling) {
            double along = spacing;
            for (int slot : lineSlots) {
                if (!(crossSize > 0) || !(mainLength > 0) || along - spacing < mainLength) {
                    const double length = wall.tileLength(items[static_cast<std::size_t>(slot)], crossSize);
                    layout.tiles.push_back({slot, -1, tileRect(horizontal, along, lineStart, length, crossSize), 0, z++});
                    along += length + spacing;
                }
            }
            continue;
        }
        CollageFlowLine flowLine;
        flowLine.index = line;
        flowLine.horizontal = horizontal;
        flowLine.frame = tileRect(horizontal, spacing, lineStart, mainLength, crossSize);
        flowLine.period = wall.lineLength(lineSlots, crossSize) + spacing;
        flowLine.copies = flowLine.period > 0
                              ? std::max(2, static_cast<int>(std::ceil((mainLength + spacing) / flowLine.period + 1)))
                              : 1;
        if (flowLine.period > 0) {
            const auto& anchors = wall.flowTrackAnchor();
            const auto anchor = anchors.find(line);
            double phase = std::fmod(offset * wall.directionSign(line) - (anchor == anchors.end() ? 0 : anchor->second),
                                     flowLine.period);
            if (phase < 0)
                phase += flowLine.period;
            flowLine.phase = phase;
        }
        double along = 0;
        for (int slot : lineSlots) {
            const double length = wall.tileLength(items[static_cast<std::size_t>(slot)], crossSize);
            flowLine.tiles.push_back({slot, -1, tileRect(horizontal, along, 0, length, crossSize), 0, z++});
            along += length + spacing;
        }
        layout.lines.push_back(std::move(flowLine));
    }
}

} // namespace

CollagePlacedTile placeCollageCard(const CollageDrop& drop, int index, QSizeF size)
{
    const double side = collageCardBase(size) * drop.scale + 2 * collageCardMargin;
    const QPointF centre(size.width() * drop.unit.x(), size.height() * drop.unit.y());
    return {-1, index, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), drop.rotation, index};
}

CollageWallLayout layoutCollageWall(const CollageWall& wall, QSizeF size, double time)
{
    CollageWallLayout layout;
    if (!(size.width() > 0) || !(size.height() > 0))
        return layout;
    switch (wall.layout()) {
    case CollageLayout::collage:
        layoutMosaic(wall, size, layout);
        break;
    case CollageLayout::scatter:
        layoutScatter(wall, size, layout);
        break;
    case CollageLayout::flow:
        layoutFlow(wall, size, time, layout);
        break;
    }
    return layout;
}

} // namespace engine
