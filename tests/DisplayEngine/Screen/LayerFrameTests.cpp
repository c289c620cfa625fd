/*
 * Draws pseudo-random pictures with resampleLayer and LayerFrame and compares the frames byte for
 * byte, with no stored images to compare against. The first test runs resampleLayer under one
 * Highway target after another and holds the results to the first target's frame. The second takes
 * resampleLayer, called once per layer, as its reference and expects LayerFrame to give the same
 * bytes under the targets and cuts it tries. Both narrow Highway's process-wide choice of target
 * inside their loops and lift that limit with 0 afterwards, so later code gets the normal choice
 * back.
 */
#include "DisplayEngine/Screen/LayerFrame.h"

#include <QImage>
#include <QPainter>

#include <hwy/targets.h>

#include <gtest/gtest.h>

using engine::LayerFrame;
using engine::LayerPlacement;
using engine::resampleLayer;

namespace {

// Every byte differs from its neighbours, so a pixel read from the wrong place or a lane mixed
// with the wrong weight shows.
QImage noisy(QSize size, QImage::Format format, quint32 seed)
{
    // Filled as plain ARGB32 whatever format is asked for, since qRgba values fit it directly; the
    // conversion at the end does the rest.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The unsigned product wraps modulo 2^32, which is well defined, so one seed gives the
            // same picture on every run and platform.
            seed = seed * 1664525u + 1013904223u;
            // The top byte of the seed becomes the alpha and the three lower bytes the colours.
            // RGB32 has no alpha to keep, so its pixels are made opaque.
            const int alpha = format == QImage::Format_RGB32 ? 255 : int(seed >> 24);
            line[x] = qRgba(int(seed >> 8) & 0xff, int(seed >> 16) & 0xff, int(seed) & 0xff, alpha);
        }
    }
    // For a premultiplied format this scales the colours by alpha, so no colour exceeds its alpha,
    // as that format requires.
    return image.convertToFormat(format);
}

// The processor's every instruction set, the plainest (one byte at a time) among them, draws
// each case to the same bytes: the vectors' tails, gathers and lane shuffles agree with it.
TEST(LayerResampler, EveryInstructionSetDrawsTheSameFrame)
{
    // Odd sizes leave a remainder for the usual vector lengths: 203 pixels are 25 groups of 8 and
    // 3 over.
    const QSize frameSize(203, 67);
    const struct {
        const char* name;
        QSize picture;
        QImage::Format pictureFormat;
        QImage::Format frameFormat;
        // Horizontal and vertical scale, then the left and top offset; the cases with two more
        // numbers are the turned ones. A 1 x 1 picture at {40, 30, 80.5, 10} spans 80.5 to 120.5,
        // so it touches columns 80 to 120, the 41 columns of its area.
        LayerPlacement placement;
        // The part of the frame that may change. It may reach past the frame's edges, as the
        // turned case starting at row -3 does.
        QRect area;
        // Runs from 0, which must leave the frame as it was, to 256 for full strength; 255 is
        // therefore still a blend.
        int opacity;
    } cases[] = {
        {"enlarged, odd widths", {187, 61}, QImage::Format_RGB32, QImage::Format_RGB32, {1.083, 1.07, -3.3, 1.6}, {0, 0, 203, 67}, 256},
        {"shrunk and faded", {251, 90}, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, {0.71, 0.69, 5.5, 2.25}, {3, 1, 180, 64}, 93},
        {"over a premultiplied frame", {199, 66}, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32_Premultiplied, {1.02, 1.02, 0.4, 0.3}, {0, 0, 203, 67}, 256},
        {"one pixel stretched", {1, 1}, QImage::Format_RGB32, QImage::Format_RGB32, {40, 30, 80.5, 10}, {80, 10, 41, 30}, 200},
        {"one column, three wide", {1, 9}, QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, {3, 5, 7, 2}, {7, 2, 3, 45}, 256},
        {"partly off the frame", {187, 61}, QImage::Format_RGB32, QImage::Format_RGB32, {1.2, 1.2, 120.5, -30.25}, {120, 0, 83, 43}, 255},
        {"slid by whole pixels, faded", {203, 67}, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, {1, 1, -7, 3}, {0, 3, 196, 64}, 171},
        {"slid by whole pixels", {203, 67}, QImage::Format_RGB32, QImage::Format_RGB32, {1, 1, 5, -2}, {5, 0, 198, 65}, 256},
        {"faded out", {187, 61}, QImage::Format_RGB32, QImage::Format_RGB32, {1, 1, 0, 0}, {0, 0, 187, 61}, 0},
        {"turned in perspective", {187, 61}, QImage::Format_RGB32, QImage::Format_RGB32,
         {0.9, 1.0, 10.3, -2.2, -0.0011, 0.05}, {8, -3, 190, 70}, 256},
        {"turned away, faded, with alpha", {150, 50}, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
         {1.1, 1.05, -3, 1, 0.0015, -0.04}, {0, 0, 203, 67}, 140},
        {"turned, over a premultiplied frame", {199, 66}, QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
         {0.7, 1.02, 30.5, 0.3, -0.002, 0.11}, {30, 0, 150, 67}, 200},
    };
    // Noise below the layer makes a wrong blend weight visible, which a flat ground could hide. It
    // is opaque, so the premultiplied copy of it has full alpha.
    const QImage ground = noisy(frameSize, QImage::Format_RGB32, 7);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QImage picture = noisy(testCase.picture, testCase.pictureFormat, 11);
        const QImage below = ground.convertToFormat(testCase.frameFormat);
        std::vector<QImage> drawn;
        for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
            SCOPED_TRACE(hwy::TargetName(target));
            // Leaves Highway this single target to dispatch to, so the next call runs its code
            // even where a better one exists.
            hwy::SetSupportedTargetsForTest(target);
            // A fresh copy for each target: a faded layer drawn over the previous result would
            // blend twice and differ.
            QImage frame = below.copy();
            resampleLayer(picture, frame, testCase.area, testCase.placement, testCase.opacity);
            if (!drawn.empty()) {
                EXPECT_EQ(frame, drawn.front());
            }
            drawn.push_back(frame);
        }
        hwy::SetSupportedTargetsForTest(0);
        // Stops here if no target ran, because front() on an empty vector is undefined.
        ASSERT_FALSE(drawn.empty());
        // The original pixels are painted back over the area, so comparing the whole image
        // afterwards tests just what lies outside it.
        QImage outside = drawn.front().copy();
        QPainter painter(&outside);
        // Source mode replaces the pixels, alpha included, instead of blending them over what was
        // drawn.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // An area past the edge does no harm: for {8, -3, 190, 70} the rows -3 to -1 are clipped
        // and rows 0 to 66 restored.
        painter.drawImage(testCase.area.topLeft(), below.copy(testCase.area));
        painter.end();
        EXPECT_EQ(outside, below) << "nothing drawn outside the area";
        if (testCase.opacity == 0) {
            EXPECT_EQ(drawn.front(), below);
        } else {
            // Without this a resampler that draws nothing would pass, as its targets would agree
            // with one another.
            EXPECT_NE(drawn.front(), below);
        }
    }
}

// A frame of a background and two layers drawn in one pass is the frame drawn layer by layer,
// byte for byte, on every instruction set, and however its area is cut into pieces: the pieces'
// first columns fall inside the layers, away from where their vectors start. Frames wider than
// the pieces of a row that one pass draws at a time are drawn alike.
TEST(LayerResampler, OnePassDrawsWhatLayerByLayerDrawsHoweverTheFrameIsCut)
{
    // The arguments of one layer, handed unchanged to resampleLayer for the reference and to
    // addLayer for the single pass.
    struct Layer {
        QSize picture;
        QImage::Format format;
        LayerPlacement placement;
        QRect area;
        int opacity;
    };
    const struct {
        const char* name;
        QImage::Format frameFormat;
        Layer below;
        Layer above;
        // Comes last so that a case can leave it out; the wide ones end with 700.
        int frameWidth = 211;
    } cases[] = {
        {"both enlarged and faded", QImage::Format_RGB32,
         {{199, 70}, QImage::Format_RGB32, {1.08, 1.08, -5.3, -2.1}, {0, 0, 211, 73}, 90},
         {{205, 71}, QImage::Format_RGB32, {1.1, 1.1, -9.7, -3.4}, {0, 0, 211, 73}, 166}},
        {"shrunk beside enlarged, both partly off the frame", QImage::Format_RGB32,
         {{187, 61}, QImage::Format_RGB32, {0.7, 0.72, 130.4, 30.2}, {130, 30, 81, 43}, 200},
         {{187, 61}, QImage::Format_RGB32, {1.3, 1.3, -60.6, -10.25}, {-61, -10, 243, 79}, 77}},
        {"an opaque layer at full opacity over one with alpha", QImage::Format_ARGB32_Premultiplied,
         {{211, 73}, QImage::Format_ARGB32_Premultiplied, {1.02, 1.02, -1.5, 0.25}, {-2, 0, 215, 75}, 256},
         {{101, 33}, QImage::Format_RGB32, {1.5, 1.5, 40, 10}, {40, 10, 152, 50}, 256}},
        {"slid by whole pixels both ways", QImage::Format_RGB32,
         {{211, 73}, QImage::Format_RGB32, {1, 1, -83, 0}, {-83, 0, 211, 73}, 256},
         {{211, 73}, QImage::Format_RGB32, {1, 1, 128, 0}, {128, 0, 211, 73}, 256}},
        {"a turned layer over an enlarged one", QImage::Format_RGB32,
         {{199, 70}, QImage::Format_RGB32, {1.08, 1.08, -5.3, -2.1}, {0, 0, 211, 73}, 256},
         {{205, 71}, QImage::Format_RGB32, {0.8, 1.0, 20.25, 3.5, -0.0012, 0.04}, {19, 0, 170, 73}, 256}},
        {"one pixel stretched under a faded layer with alpha", QImage::Format_RGB32,
         {{1, 1}, QImage::Format_RGB32, {60, 40, 20.5, 10}, {20, 10, 61, 40}, 256},
         {{150, 50}, QImage::Format_ARGB32_Premultiplied, {1.2, 1.2, 3.3, 1.1}, {3, 1, 180, 60}, 131}},
        {"wide, both enlarged and faded", QImage::Format_RGB32,
         {{650, 70}, QImage::Format_RGB32, {1.08, 1.08, -5.3, -2.1}, {0, 0, 700, 73}, 90},
         {{640, 71}, QImage::Format_RGB32, {1.1, 1.1, -9.7, -3.4}, {0, 0, 700, 73}, 166}, 700},
        {"wide, a faded layer with alpha from off a vector's start", QImage::Format_ARGB32_Premultiplied,
         {{650, 70}, QImage::Format_RGB32, {1.08, 1.08, -5.3, -2.1}, {0, 0, 700, 73}, 256},
         {{500, 50}, QImage::Format_ARGB32_Premultiplied, {1.2, 1.2, 37.3, 5.1}, {37, 5, 600, 60}, 131}, 700},
        {"wide, an opaque layer at full opacity under a faded one", QImage::Format_RGB32,
         {{700, 73}, QImage::Format_RGB32, {1.02, 1.02, -1.5, 0.25}, {-2, 0, 705, 75}, 256},
         {{600, 70}, QImage::Format_RGB32, {1.15, 1.1, 5.5, -2.25}, {5, -2, 690, 77}, 200}, 700},
    };
    const QRgb background = qRgb(40, 40, 40);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QSize frameSize(testCase.frameWidth, 73);
        // The cuts below tile the frame without gap or overlap. At width 211 the second is a strip
        // of 20 rows above 53 rows split into 37, 101 and 73 columns; the third has columns of 3,
        // 5, 9 and 194.
        const int width = frameSize.width();
        // Areas of the frame drawn one after another.
        const std::vector<std::vector<QRect>> cuts = {
            {QRect(QPoint(0, 0), frameSize)},
            {QRect(0, 0, width, 20), QRect(0, 20, 37, 53), QRect(37, 20, 101, 53), QRect(138, 20, width - 138, 53)},
            {QRect(0, 0, 3, 73), QRect(3, 0, 5, 73), QRect(8, 0, 9, 73), QRect(17, 0, width - 17, 73)},
        };
        const QImage below = noisy(testCase.below.picture, testCase.below.format, 5);
        const QImage above = noisy(testCase.above.picture, testCase.above.format, 9);
        // The reference is drawn once per case, before a target is forced, so it uses Highway's
        // own choice.
        QImage layerByLayer(frameSize, testCase.frameFormat);
        layerByLayer.fill(background);
        resampleLayer(below, layerByLayer, testCase.below.area, testCase.below.placement, testCase.below.opacity);
        // Must follow the lower layer, since it blends over what is already there.
        resampleLayer(above, layerByLayer, testCase.above.area, testCase.above.placement, testCase.above.opacity);
        for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
            SCOPED_TRACE(hwy::TargetName(target));
            hwy::SetSupportedTargetsForTest(target);
            for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
                SCOPED_TRACE("cut " + std::to_string(cut));
                // Starts as noise rather than background, so a pixel that no piece draws shows up
                // as a difference.
                QImage frame = noisy(frameSize, testCase.frameFormat, 3);
                LayerFrame layers(frame);
                layers.setBackground(background);
                // Layers are added from the bottom up, in the order the reference drew them.
                layers.addLayer(below, testCase.below.area, testCase.below.placement, testCase.below.opacity);
                layers.addLayer(above, testCase.above.area, testCase.above.placement, testCase.above.opacity);
                // The layers are added once and serve all the pieces; each call must fill its own
                // piece with background and both layers.
                for (const QRect& piece : cuts[cut])
                    layers.draw(piece);
                EXPECT_EQ(frame, layerByLayer);
            }
        }
        hwy::SetSupportedTargetsForTest(0);
    }
}

} // namespace
