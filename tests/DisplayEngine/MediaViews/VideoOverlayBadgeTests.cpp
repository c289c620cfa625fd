/*
 * Grabs the badge over a grey host to sample its glyph, glow and surroundings, then sends a mouse
 * release to a badge that was given an action. The sampled points follow from the badge geometry
 * for each area size.
 */
#include "DisplayEngine/MediaViews/VideoOverlayBadge.h"

#include "support/MediaFixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace engine {
namespace {

QImage onGrey(VideoOverlayBadge& badge, QSize size)
{
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    host.setPalette(palette);
    host.resize(size);
    badge.setParent(&host);
    badge.setGeometry(host.rect());
    QImage shot = host.grab().toImage();
    // Detached before the host goes out of scope, because a QWidget deletes its children and the
    // badge lives on the caller's stack.
    badge.setParent(nullptr);
    return shot;
}

TEST(VideoOverlayBadgeTests, DrawsTheGlyphInTheBottomRightCornerAtItsSize)
{
    VideoOverlayBadge badge(QStringLiteral("play.fill"), QStringLiteral("Video"));
    const QImage shot = onGrey(badge, QSize(1920, 1080));
    EXPECT_EQ(badge.geometryInArea().diameter, 56);
    EXPECT_GT(shot.pixelColor(1865, 1025).lightness(), 200) << "the white glyph at the badge centre";
    // 24 px along each axis is about 34 px from the centre: outside the 28 px radius of the badge,
    // inside the wider glow.
    EXPECT_LT(shot.pixelColor(1865 - 24, 1025 - 24).lightness(), 128) << "the dark glow around it";
    EXPECT_EQ(shot.pixelColor(1700, 900), QColor(128, 128, 128)) << "nothing beyond the glow";
    EXPECT_TRUE(badge.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the item beneath";
    EXPECT_EQ(badge.accessibleName(), "Video");
}

TEST(VideoOverlayBadgeTests, WithAnActionItIsAButtonOverItsSquareOnly)
{
    int taps = 0;
    VideoOverlayBadge badge(QStringLiteral("play.fill"), QStringLiteral("Video"), [&] { ++taps; });
    badge.resize(150, 100);
    badge.show();
    EXPECT_FALSE(badge.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(badge.toolTip(), "Open in external player");
    // Centre (133, 83) less half of 18 gives (124, 74).
    EXPECT_EQ(badge.mask().boundingRect(), QRect(124, 74, 18, 18));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(133, 83), QPointF(133, 83), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&badge, &release);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace engine
