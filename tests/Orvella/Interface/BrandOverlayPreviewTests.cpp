/*
 * Checks the small preview of a brand overlay by its geometry and by the pixels it paints. The
 * frame of the logo is computed by a static function and compared with worked numbers, while
 * ground, opacity and border are read from a grab of the widget. The last test does the same for
 * the checkerboard that marks transparency: first its list of squares, then the painted result.
 */
#include "InterfaceTestSupport.h"
#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/BrandOverlayPreview.h"

#include <gtest/gtest.h>

using namespace orvella;

namespace {

using orvella_testing::solid;

// Size and margin are percentages, whereas opacity runs from 0 to 1.
BrandOverlayConfig overlay(OverlayCorner corner, double size, double margin, double opacity = 1)
{
    BrandOverlayConfig config;
    config.enabled = true;
    config.corner = corner;
    config.sizePercent = size;
    config.marginPercent = margin;
    config.opacity = opacity;
    return config;
}

TEST(BrandOverlayPreviewTest, TheLogoSitsWhereTheScreensPutIt)
{
    struct Case {
        const char* name;
        QSize logo;
        BrandOverlayConfig config;
        QRectF frame;
    };
    // Percentages are taken of the preview's height, 124: size 15 gives 18.6 and margin 1 gives
    // 1.24. At the right and bottom edges both are subtracted, so the first logo starts at x = 220
    // - 1.24 - 18.6 = 200.16. For the 4:1 logo the size sets the width, 14.88, and the height
    // follows as 14.88 / 4 = 3.72.
    const Case cases[] = {
        {"size 15, margin 1, bottom right", {100, 100}, overlay(OverlayCorner::bottomRight, 15, 1),
         QRectF(220 - 1.24 - 18.6, 124 - 1.24 - 18.6, 18.6, 18.6)},
        {"size 15, margin 1, top left", {100, 100}, overlay(OverlayCorner::topLeft, 15, 1),
         QRectF(1.24, 1.24, 18.6, 18.6)},
        {"a 4:1 logo at 12 %", {400, 100}, overlay(OverlayCorner::topRight, 12, 2),
         QRectF(220 - 2.48 - 14.88, 2.48, 14.88, 3.72)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QRectF frame = BrandOverlayPreview::logoFrame(solid(testCase.logo, Qt::red), testCase.config);
        EXPECT_NEAR(frame.width(), testCase.frame.width(), 1e-6);
        EXPECT_NEAR(frame.height(), testCase.frame.height(), 1e-6);
        EXPECT_NEAR(frame.center().x(), testCase.frame.center().x(), 1e-6);
        EXPECT_NEAR(frame.center().y(), testCase.frame.center().y(), 1e-6);
    }
    // A missing image and a null image both give an empty frame.
    EXPECT_TRUE(BrandOverlayPreview::logoFrame(std::nullopt, overlay(OverlayCorner::topLeft, 12, 2)).isEmpty());
    EXPECT_TRUE(BrandOverlayPreview::logoFrame(QImage(), overlay(OverlayCorner::topLeft, 12, 2)).isEmpty());
}

TEST(BrandOverlayPreviewTest, GroundIsThePhotoOrTheGradientAndTheLogoTakesItsOpacity)
{
    const QColor photo(0, 0, 200);
    BrandOverlayPreview preview(solid({300, 300}, Qt::red), overlay(OverlayCorner::topLeft, 15, 1, 0.15),
                                solid({400, 100}, photo));
    EXPECT_EQ(preview.size(), QSize(220, 124));
    QImage grab = preview.grab().toImage();
    EXPECT_EQ(grab.pixelColor(110, 62), photo);
    // The logo covers about 1.24 to 19.84 both ways, so this pixel lies inside it. Red at 0.15
    // over the blue photo gives 0.15 × 255 = 38 red and 0.85 × 200 = 170 blue.
    const QColor mark = grab.pixelColor(10, 10);
    EXPECT_NEAR(mark.red(), 0.15 * 255, 3);
    EXPECT_NEAR(mark.blue(), 0.85 * 200, 3);
    EXPECT_EQ(grab.pixelColor(110, 0), Theme::hairline());

    preview.setContents(std::nullopt, overlay(OverlayCorner::topLeft, 15, 1), std::nullopt);
    grab = preview.grab().toImage();
    // The gradient is sampled two pixels in from its corners, where it has already moved slightly
    // off its end colours, hence the tolerance.
    const auto close = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(close(grab.pixelColor(2, 2), Theme::surfaceRaised()));
    EXPECT_TRUE(close(grab.pixelColor(217, 121), Theme::background()));
}

TEST(TransparencyCheckerTest, FillsTheEvenSquaresAndCutsTheLastColumn)
{
    // Eight by eight squares make 64, of which every other one is filled.
    auto squares = TransparencyChecker::filledSquares(QSizeF(64, 64), 8);
    EXPECT_EQ(squares.size(), 32u);
    EXPECT_EQ(squares.front(), QRectF(0, 0, 8, 8));
    // A width of 60 holds seven and a half squares. Columns 0, 2, 4 and 6 are filled, the last
    // starting at 48; the cut column 7 is an odd one and stays empty.
    squares = TransparencyChecker::filledSquares(QSizeF(60, 8), 8);
    EXPECT_EQ(squares.size(), 4u);
    EXPECT_EQ(squares.back(), QRectF(48, 0, 8, 8));
    EXPECT_TRUE(TransparencyChecker::filledSquares(QSizeF(60, 0), 8).empty());

    // The checker paints only the filled squares, so the parent needs a ground of its own to show
    // through the others.
    QWidget well;
    well.setAutoFillBackground(true);
    QPalette ground = well.palette();
    ground.setColor(QPalette::Window, Theme::surfaceRaised());
    well.setPalette(ground);
    well.resize(64, 64);
    auto* checker = new TransparencyChecker(8, &well);
    checker->resize(64, 64);
    const QImage grab = well.grab().toImage();
    EXPECT_EQ(grab.pixelColor(4, 4), Theme::background());
    EXPECT_EQ(grab.pixelColor(12, 4), Theme::surfaceRaised());
    EXPECT_EQ(grab.pixelColor(12, 12), Theme::background());
}

} // namespace
