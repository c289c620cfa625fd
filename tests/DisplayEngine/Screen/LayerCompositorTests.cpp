/*
 * Draws the same pictures over the same ground with QPainter and with LayerCompositor and compares
 * the results pixel by pixel, so Qt's own drawing is the reference. photoLike() and ground() build
 * the inputs and aboutCentre() the scaling transforms. For draw() the opacity, clip and transform
 * are set on the painter; for drawFrame() they come with the layers, apart from the clip. Small
 * differences from Qt are allowed, but frames drawn by different numbers of threads must be
 * identical. What the compositor refuses it has to leave untouched.
 */
#include "DisplayEngine/Screen/LayerBands.h"
#include "DisplayEngine/Screen/LayerCompositor.h"
#include "DisplayEngine/Screen/PhotoLayerEffect.h"
#include "support/MediaFixtures.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>


using engine::LayerBands;
using engine::LayerCompositor;

namespace {

// The bands a program's start-up makes: a thread for each core beside the painting one.
LayerBands& everyCore()
{
    // Built on first use and shared by the tests. The object is not deleted, so its destructor
    // does not run while the program exits.
    static auto* bands = new LayerBands(std::max(1, QThread::idealThreadCount()));
    return *bands;
}

// Soft gradients with hard-edged squares: smoothing shows on both.
QImage photoLike(QSize size, bool withHole)
{
    QImage image(size, withHole ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(230, 120, 40));
    gradient.setColorAt(1, QColor(20, 90, 200));
    painter.fillRect(image.rect(), gradient);
    // Rows of squares alternate: the row at y = 0 starts at x = 0 and the one at y = 16 at x = 16,
    // which makes a checkerboard with the gradient in the gaps.
    for (int y = 0; y < size.height(); y += 16)
        for (int x = (y / 16 % 2) * 16; x < size.width(); x += 32)
            painter.fillRect(x, y, 16, 16, QColor(250, 250, 240));
    if (withHole) {
        // Drawing a transparent colour in the usual mode would change nothing; Clear empties the
        // pixels. In a 640 by 360 picture the hole starts at (160, 90) and is 213 by 120.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 3, size.height() / 3), Qt::transparent);
    }
    return image;
}

// The same size and format give the same pixels on each call, so a test can build the ground again
// to tell where nothing was drawn.
QImage ground(QSize size, QImage::Format format)
{
    QImage image(size, format);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(10, 60, 10));
    gradient.setColorAt(1, QColor(60, 10, 60));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// Scales about the centre of size, which callers set to the screen and not the picture, and then
// shifts. QTransform applies the last call first: with width 640, scale 1.05 and shift 1.5, x = 0
// goes to -320, then -336, then -14.5.
QTransform aboutCentre(QSizeF size, double scale, QPointF shift)
{
    QTransform transform;
    transform.translate(size.width() / 2 + shift.x(), size.height() / 2 + shift.y());
    transform.scale(scale, scale);
    transform.translate(-size.width() / 2, -size.height() / 2);
    return transform;
}

// How many pixels are more than 4 apart in a channel, but for those along the outline of what Qt
// drew (the ground shows there or beside it): a turned layer's slanted edge that passes within a
// hundredth of a pixel of a pixel's centre may leave that pixel on either side.
int apartOffTheOutline(const QImage& byQt, const QImage& ours, const QImage& ground)
{
    // A difference of exactly 4 still passes, and alpha is not compared.
    const auto apart = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) > 4 || std::abs(qGreen(a) - qGreen(b)) > 4
            || std::abs(qBlue(a) - qBlue(b)) > 4;
    };
    // A place outside the image does not count as ground, so a layer cut off by the screen's
    // border has no outline there and is compared right up to it.
    const auto showsGround = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < byQt.width() && y < byQt.height() && byQt.pixel(x, y) == ground.pixel(x, y);
    };
    int count = 0;
    for (int y = 0; y < byQt.height(); ++y)
        for (int x = 0; x < byQt.width(); ++x) {
            if (!apart(byQt.pixel(x, y), ours.pixel(x, y)))
                continue;
            // Looks at the pixel and its four direct neighbours; a diagonal neighbour that shows
            // ground does not excuse it.
            const bool onOutline = showsGround(x, y) || showsGround(x - 1, y) || showsGround(x + 1, y)
                || showsGround(x, y - 1) || showsGround(x, y + 1);
            count += onOutline ? 0 : 1;
        }
    return count;
}

// A moving layer as Qt draws it smooth-scaled; a flip turns it about its vertical axis in
// perspective, each column of the screen showing one column of the picture, scaled by how near
// that edge has come.
TEST(LayerCompositor, DrawsAMovingLayerAsQtsSmoothScalingDoes)
{
    const QSize screen(640, 360);
    const struct {
        const char* name;
        QImage::Format target;
        bool withHole;
        QSize picture;
        // Where the picture's corner lies before the transform: a picture 202 wide is centred on
        // the 640 wide screen at (640 - 202) / 2 = 219.
        QPointF offset;
        // Used when degrees is 0; a turned case leaves the motion's scale at its default.
        double scale;
        QPointF shift;
        double opacity;
        QRect clip; // empty: none
        double degrees = 0; // turned as a flip turns it
    } cases[] = {
        {"Ken Burns: enlarged, between pixels, opaque", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1.083, {7.3, -3.6}, 1, {}},
        {"fading in, premultiplied target", QImage::Format_ARGB32_Premultiplied, false, {640, 360}, {0, 0}, 1.02, {-2.25, 1.5}, 0.37, {}},
        {"zoomed out, smaller than the screen", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 0.71, {0.4, 0.2}, 0.8, {}},
        {"portrait between bars, placed", QImage::Format_RGB32, false, {202, 360}, {219, 0}, 1.05, {3.5, 1.25}, 0.6, {}},
        {"with a transparent hole", QImage::Format_RGB32, true, {640, 360}, {0, 0}, 1.1, {0.5, 0.5}, 0.9, {}},
        {"clipped", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1.04, {1.7, 2.2}, 0.5, {100, 50, 300, 200}},
        {"slid on whole pixels", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1, {-250, 0}, 1, {}},
        {"slid and faded", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1, {120, 0}, 0.45, {}},
        {"odd sizes off the pixel grid", QImage::Format_RGB32, false, {317, 181}, {101.5, 67.25}, 1.07, {0.3, 0.6}, 0.8, {}},
        {"a one-pixel picture", QImage::Format_RGB32, false, {1, 1}, {320, 180}, 3.5, {0.25, 0.75}, 1, {}},
        {"a one-pixel-tall strip", QImage::Format_ARGB32_Premultiplied, false, {640, 1}, {0, 180}, 1.03, {0, 0.4}, 0.7, {}},
        {"partly off the frame", QImage::Format_RGB32, true, {640, 360}, {0, 0}, 1.2, {210.5, -95.25}, 0.9, {}},
        {"opaque over a premultiplied target", QImage::Format_ARGB32_Premultiplied, false, {640, 360}, {0, 0}, 1.06, {-3.3, 2.1}, 1, {}},
        {"faded out", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1.05, {1.5, 0}, 0, {}},
        {"flip turning in, near its end", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1, {0, 0}, 1, {}, 12},
        {"flip turning away, half way", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1, {0, 0}, 1, {}, -45},
        {"flip nearly edge on", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1, {0, 0}, 1, {}, 84},
        {"flip of a portrait between bars, faded", QImage::Format_RGB32, false, {203, 360}, {218.5, 0}, 1, {0, 0}, 0.6, {}, 30},
        {"flip, odd sizes off the pixel grid", QImage::Format_ARGB32_Premultiplied, false, {317, 181}, {101.5, 67.25}, 1,
         {0.5, 0.25}, 1, {}, -63},
        {"flip with a transparent hole", QImage::Format_RGB32, true, {640, 360}, {0, 0}, 1, {0, 0}, 0.8, {}, 37},
        {"flip partly off the frame", QImage::Format_RGB32, false, {640, 360}, {0, 0}, 1, {-200.5, 30.25}, 1, {}, -25},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QImage picture = photoLike(testCase.picture, testCase.withHole);
        engine::PhotoLayerEffect::Motion motion;
        motion.rotationDegrees = testCase.degrees;
        motion.offset = QSizeF(testCase.shift.x(), testCase.shift.y());
        const QTransform transform = testCase.degrees == 0
            ? aboutCentre(QSizeF(screen), testCase.scale, testCase.shift)
            : engine::PhotoLayerEffect::transform(motion, QSizeF(screen));
        // Both painters get the same settings, so a difference can come from the drawing alone.
        const auto prepare = [&](QPainter& painter) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setOpacity(testCase.opacity);
            // The clip comes before the transform because setClipRect() reads its rectangle in the
            // painter's current coordinates; set afterwards, it would be scaled and shifted with
            // the picture.
            if (!testCase.clip.isEmpty())
                painter.setClipRect(testCase.clip);
            painter.setWorldTransform(transform);
        };
        QImage byQt = ground(screen, testCase.target);
        {
            QPainter painter(&byQt);
            prepare(painter);
            painter.drawImage(testCase.offset, picture);
        }
        QImage ours = ground(screen, testCase.target);
        {
            QPainter painter(&ours);
            prepare(painter);
            // True means the compositor took the layer itself. That holds for the faded out case
            // as well, where opacity 0 should add nothing to the ground.
            ASSERT_TRUE(LayerCompositor(everyCore()).draw(painter, picture, testCase.offset));
        }
        const auto difference = media_fixtures::difference(byQt, ours);
        // On a turned layer's slanted edge one image may show the picture where the other shows
        // the ground, far more than 4 apart. Turned cases therefore count differences off the
        // outline instead of bounding the worst one.
        if (testCase.degrees == 0) {
            EXPECT_LE(difference.worst, 4);
        } else {
            EXPECT_EQ(apartOffTheOutline(byQt, ours, ground(screen, testCase.target)), 0);
            EXPECT_NE(ours, ground(screen, testCase.target));
        }
        // At most one pixel in a thousand: 640 * 360 / 1000 is 230 in whole numbers. Turned cases
        // are held to this too, with their outline included.
        EXPECT_LE(difference.pixelsOverTwo, screen.width() * screen.height() / 1000);
    }
}

// A frame's background and both layers in one pass look as Qt draws them: the background
// filled, then each layer smooth-scaled and faded over it.
TEST(LayerCompositor, DrawsAWholeFrameInOnePassAsQtDrawsItLayerByLayer)
{
    const QSize screen(640, 360);
    struct Layer {
        QSize picture;
        bool withHole;
        QPointF offset;
        double scale;
        QPointF shift;
        double opacity;
    };
    const struct {
        const char* name;
        QImage::Format target;
        QColor background;
        Layer below;
        Layer above;
        QRect clip; // empty: none
    } cases[] = {
        {"Ken Burns half way: both enlarged, drifting, faded", QImage::Format_RGB32, Qt::black,
         {{640, 360}, false, {0, 0}, 1.09, {5.5, -2.75}, 0.5}, {{640, 360}, false, {0, 0}, 1.05, {-3.3, 1.6}, 0.5}, {}},
        {"one enlarged, one shrunk to less than the screen", QImage::Format_RGB32, QColor(64, 64, 64),
         {{640, 360}, false, {0, 0}, 1.2, {0.4, 0.2}, 0.8}, {{640, 360}, false, {0, 0}, 0.6, {0.3, 0.7}, 0.3}, {}},
        {"portrait between bars over a landscape, odd sizes", QImage::Format_RGB32, Qt::black,
         {{317, 181}, false, {101.5, 67.25}, 1.07, {0.3, 0.6}, 0.7}, {{203, 361}, false, {218.5, 0}, 1.03, {1.5, -0.5}, 0.4},
         {}},
        {"both partly off the screen, opposite ways", QImage::Format_RGB32, Qt::black,
         {{640, 360}, false, {0, 0}, 1.1, {-250.25, 90.5}, 0.9}, {{640, 360}, false, {0, 0}, 1.15, {230.5, -120.75}, 0.35},
         {}},
        {"a faded layer with alpha over a premultiplied target", QImage::Format_ARGB32_Premultiplied, Qt::black,
         {{640, 360}, false, {0, 0}, 1.04, {1.7, 2.2}, 1}, {{640, 360}, true, {0, 0}, 1.1, {0.5, 0.5}, 0.6}, {}},
        {"the lower layer faded out, the upper one at full opacity", QImage::Format_RGB32, Qt::black,
         {{640, 360}, false, {0, 0}, 1.05, {1.5, 0}, 0}, {{640, 360}, false, {0, 0}, 1.02, {-2.25, 1.5}, 1}, {}},
        {"slid on whole pixels", QImage::Format_RGB32, Qt::black,
         {{640, 360}, false, {0, 0}, 1, {-250, 0}, 1}, {{640, 360}, false, {0, 0}, 1, {390, 0}, 1}, {}},
        {"clipped", QImage::Format_RGB32, Qt::black,
         {{640, 360}, false, {0, 0}, 1.08, {2, 1}, 0.4}, {{640, 360}, false, {0, 0}, 1.03, {-1, 2}, 0.6},
         {100, 50, 300, 200}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<engine::MovingLayer> layers;
        // This is the drawing order: below goes in first, so above is laid over it.
        for (const Layer& layer : {testCase.below, testCase.above})
            layers.push_back({photoLike(layer.picture, layer.withHole), layer.offset,
                              aboutCentre(QSizeF(screen), layer.scale, layer.shift), layer.opacity});
        // The background covers the ground wherever the clip lets it, so ground left showing
        // inside the clip means a missed pixel.
        const QImage before = ground(screen, testCase.target);
        QImage byQt = before;
        {
            QPainter painter(&byQt);
            if (!testCase.clip.isEmpty())
                painter.setClipRect(testCase.clip);
            painter.fillRect(QRect(QPoint(0, 0), screen), testCase.background);
            for (const auto& layer : layers) {
                if (layer.opacity <= 0)
                    continue;
                // Opacity, hint and transform belong to one layer; restore() puts them back for
                // the next one, while the clip set earlier stays in force.
                painter.save();
                painter.setOpacity(layer.opacity);
                // A plain shift by whole pixels needs no smoothing. In the slid case the layers
                // move by -250 and 390, so they meet exactly at x = 640 - 250 = 390.
                if (layer.transform.type() > QTransform::TxTranslate)
                    painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.setWorldTransform(layer.transform);
                painter.drawImage(layer.offset, layer.picture);
                painter.restore();
            }
        }
        QImage ours = before;
        {
            QPainter painter(&ours);
            if (!testCase.clip.isEmpty())
                painter.setClipRect(testCase.clip);
            // This painter carries only the clip; background, opacity and transforms all go in
            // through the call.
            ASSERT_TRUE(LayerCompositor(everyCore()).drawFrame(painter, QRectF(QPointF(0, 0), QSizeF(screen)), testCase.background, layers));
        }
        const auto difference = media_fixtures::difference(byQt, ours);
        EXPECT_LE(difference.worst, 4);
        EXPECT_LE(difference.pixelsOverTwo, screen.width() * screen.height() / 1000);
    }
}

// One thread's frame is the reference, and the repeated frames must equal it exactly, with none of
// the tolerance given in the comparisons with Qt.
TEST(LayerCompositor, EveryFrameIsDrawnWholeHoweverItsBandsAreShared)
{
    // Helpers start late or not at all on a busy machine; a frame is still whole when the draw
    // returns, and a helper that starts after it finds nothing left to draw.
    // However many threads share them, the bands make the same frame as the painting thread alone.
    const QSize screen(640, 720);
    const QImage picture = photoLike(screen, false);
    const QTransform transform = aboutCentre(QSizeF(screen), 1.05, {1.5, -2.5});
    // The check is EXPECT because a failed ASSERT returns without a value, which a lambda that
    // returns an image cannot do. The ground is new for each frame, so a band left out would show.
    const auto frame = [&](const LayerCompositor& compositor) {
        QImage target = ground(screen, QImage::Format_RGB32);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(0.7);
        painter.setWorldTransform(transform);
        EXPECT_TRUE(compositor.draw(painter, picture, QPointF(0, 0)));
        return target;
    };
    LayerBands alone(1);
    const QImage first = frame(LayerCompositor(alone));
    // If the reference were blank, frames that draw nothing would all match it.
    EXPECT_NE(first, ground(screen, QImage::Format_RGB32));
    // On a machine with fewer than five cores, 5 gives more threads than can run at once, so
    // helpers may well start late.
    for (const int threads : {2, 5, std::max(1, QThread::idealThreadCount())}) {
        SCOPED_TRACE(threads);
        // Made and let go here: a set of bands that goes waits for its helpers.
        LayerBands bands(threads);
        const LayerCompositor compositor(bands);
        for (int index = 0; index < 200; ++index)
            ASSERT_EQ(frame(compositor), first) << "frame " << index;
    }
}

// When draw() returns false the target must be unchanged, so that a caller can still draw the
// layer with Qt instead.
TEST(LayerCompositor, LeavesToQtWhatItDoesNotTake)
{
    const QImage picture = photoLike({64, 48}, false);
    QTransform tipped;
    // Perspective about this axis scales the rows of the picture differently, unlike a flip, where
    // a screen column keeps one scale.
    tipped.rotate(20, Qt::XAxis);
    QTransform turnedInPlace;
    turnedInPlace.rotate(10);
    const struct {
        const char* name;
        QTransform transform;
        QImage::Format pictureFormat;
    } cases[] = {
        {"a turn about the horizontal axis", tipped, QImage::Format_RGB32},
        {"a turn in the picture's plane", turnedInPlace, QImage::Format_RGB32},
        {"mirrored", QTransform::fromScale(-1, 1), QImage::Format_RGB32},
        {"a picture of another format", QTransform::fromScale(1.5, 1.5), QImage::Format_RGB888},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QImage target = ground({64, 48}, QImage::Format_RGB32);
        const QImage before = target;
        QPainter painter(&target);
        painter.setWorldTransform(testCase.transform);
        // The first three cases keep RGB32, so it is the transform that is refused; the last is a
        // plain enlargement, so it is the format.
        EXPECT_FALSE(LayerCompositor(everyCore()).draw(painter, picture.convertToFormat(testCase.pictureFormat), QPointF(0, 0)));
        painter.end();
        EXPECT_EQ(target, before) << "nothing drawn";
    }
}

} // namespace
