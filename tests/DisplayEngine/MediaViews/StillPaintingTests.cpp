/*
 * Paints one rectangle on a clear 40x30 canvas and expects visibleBounds to hand back that same
 * rectangle, then expects an image without an alpha channel to come back whole.
 */
#include "DisplayEngine/MediaViews/StillPainting.h"

#include <gtest/gtest.h>

#include <QColor>

namespace engine {
namespace {

TEST(StillPaintingTest, VisibleBoundsLeaveOutFullyTransparentEdges)
{
    const auto image = [](QRect painted) {
        QImage result(40, 30, QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
        // QRect() has its bottom one above its top, so the loops paint nothing and the "nothing"
        // case stays fully clear.
        for (int y = painted.top(); y <= painted.bottom(); ++y)
            for (int x = painted.left(); x <= painted.right(); ++x)
                result.setPixelColor(x, y, QColor(255, 0, 0, 10));
        return result;
    };
    const struct {
        const char* name;
        QRect painted;
    } cases[] = {
        {"whole", QRect(0, 0, 40, 30)},
        {"bars left and right", QRect(12, 0, 16, 30)},
        {"bars above and below", QRect(0, 5, 40, 20)},
        {"one faint pixel", QRect(39, 29, 1, 1)},
        {"nothing", QRect()},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(visibleBounds(image(testCase.painted)), testCase.painted) << testCase.name;
    // RGB32 pixels are always opaque, so dark colour alone must not be trimmed.
    QImage opaque(40, 30, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    EXPECT_EQ(visibleBounds(opaque), opaque.rect()) << "black is a picture too";
}

} // namespace
} // namespace engine
