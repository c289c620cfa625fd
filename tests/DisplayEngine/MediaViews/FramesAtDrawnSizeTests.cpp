#include "DisplayEngine/MediaViews/FramesAtDrawnSize.h"

#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace engine {
namespace {

// The work the frames ask for, held until the test lets it run.
struct HeldWork {
    std::vector<std::pair<std::function<void()>, std::function<void()>>> waiting;
    FramesAtDrawnSize::OffPaintingThread runner()
    {
        return [this](std::function<void()> work, std::function<void()> then) {
            waiting.emplace_back(std::move(work), std::move(then));
        };
    }
    void finish()
    {
        auto now = std::move(waiting);
        waiting.clear();
        for (auto& [work, then] : now) {
            work();
            then();
        }
    }
};

// A frame with detail in every direction, so that a frame misplaced by a pixel or turned the wrong
// way shows.
QImage detailedFrame()
{
    QImage frame(160, 90, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    QLinearGradient across(0, 0, 160, 90);
    across.setColorAt(0, Qt::red);
    across.setColorAt(0.5, Qt::yellow);
    across.setColorAt(1, Qt::blue);
    painter.fillRect(frame.rect(), across);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(10, 80, 150, 12);
    painter.fillRect(QRect(20, 15, 30, 30), Qt::white);
    return frame;
}

int largestChannelDifference(const QImage& one, const QImage& other)
{
    const QImage a = one.convertToFormat(QImage::Format_ARGB32);
    const QImage b = other.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// A frame made ahead is laid on the very pixels the painter would have drawn the frame on, and
// looks as the frame drawn there directly: along the rows, enlarged, on a screen of twice the
// pixels, and on a turned card between whole pixels.
TEST(FramesAtDrawnSize, AFrameMadeAheadLooksAsTheFrameDrawnDirectlyWouldWhereverThePainterPutsIt)
{
    const QImage frame = detailedFrame();
    const struct {
        const char* name;
        double ratio;
        QTransform transform;
        QRectF target;
    } cases[] = {
        {"along the rows at its own size", 1, QTransform::fromTranslate(31, 17), QRectF(4, 6, 160, 90)},
        {"enlarged", 1, QTransform(), QRectF(20, 40, 480, 270)},
        {"shrunk on a screen of twice the pixels", 2, QTransform::fromTranslate(10, 5), QRectF(20, 30, 120, 67.5)},
        {"on a turned card", 1, QTransform().translate(300.37, 220.81).rotate(-7.3), QRectF(-150, -85, 300, 170)},
        {"on a turned, landing card of twice the pixels", 2, QTransform().translate(150.2, 110.6).rotate(5.1).scale(1.04, 1.04),
         QRectF(-80, -45, 160, 90)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto paint = [&](const std::function<void(QPainter&)>& draw) {
            QImage device(QSize(600, 440) * test.ratio, QImage::Format_RGB32);
            device.setDevicePixelRatio(test.ratio);
            device.fill(Qt::darkGreen);
            QPainter painter(&device);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(test.transform);
            draw(painter);
            return device;
        };
        const QImage direct = paint([&](QPainter& painter) { painter.drawImage(test.target, frame); });
        HeldWork work;
        FramesAtDrawnSize frames(work.runner());
        const std::vector<QImage> played{frame};
        const auto made = [&] {
            bool drawn = false;
            const QImage shown = paint([&](QPainter& painter) { drawn = frames.draw(painter, played, 0, test.target); });
            return drawn ? std::optional<QImage>(shown) : std::nullopt;
        };
        EXPECT_FALSE(made()) << "a place drawn at once makes nothing";
        EXPECT_TRUE(work.waiting.empty());
        EXPECT_FALSE(made()) << "drawn there again, its frames are asked for";
        EXPECT_EQ(work.waiting.size(), 1u);
        work.finish();
        const auto shown = made();
        ASSERT_TRUE(shown);
        EXPECT_LE(largestChannelDifference(*shown, direct), 3);
    }
}

QImage solid(const QColor& colour)
{
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// Only the frame about to show and the two after it are made, so a long animation over a large
// monitor holds a few frames at its size rather than all of them; one not made in time is stood
// in for by the last one shown, never a blank, and painted once it is made. A place that changes
// at every paint (a card landing, a zoom) makes nothing.
TEST(FramesAtDrawnSize, MakesOnlyTheNextFewFramesAndStandsInWithTheLastShownUntilOneIsMade)
{
    std::vector<QImage> played;
    for (int index = 0; index < 10; ++index)
        played.push_back(solid(QColor::fromHsv(index * 36, 255, 255)));
    HeldWork work;
    int late = 0;
    FramesAtDrawnSize frames(work.runner(), [&late] { ++late; });
    const QRectF target(0, 0, 400, 300);
    const auto shownAt = [&](std::size_t index, double scale = 1) -> std::optional<QColor> {
        QImage device(500, 400, QImage::Format_RGB32);
        device.fill(Qt::black);
        QPainter painter(&device);
        painter.scale(scale, scale);
        if (!frames.draw(painter, played, index, target))
            return std::nullopt;
        return device.pixelColor(200, 150);
    };

    for (const double landing : {1.08, 1.06, 1.04, 1.02})
        EXPECT_FALSE(shownAt(0, landing));
    EXPECT_TRUE(work.waiting.empty()) << "nothing is made for a card still landing";

    shownAt(0);
    shownAt(0);
    work.finish();
    EXPECT_EQ(frames.framesHeld(), 3u);
    EXPECT_EQ(shownAt(0), played[0].pixelColor(0, 0));
    EXPECT_EQ(shownAt(1), played[1].pixelColor(0, 0)) << "made ahead";
    work.finish();
    EXPECT_LE(frames.framesHeld(), 3u);

    // Five frames on before the next are made: the last one shown stays until it comes.
    EXPECT_EQ(shownAt(6), played[1].pixelColor(0, 0));
    EXPECT_EQ(late, 0);
    work.finish();
    EXPECT_EQ(late, 1) << "the frame stood in for is painted once made";
    EXPECT_EQ(shownAt(6), played[6].pixelColor(0, 0));
    for (std::size_t index = 7; index < 25; ++index) {
        work.finish();
        EXPECT_EQ(shownAt(index % played.size()), played[index % played.size()].pixelColor(0, 0));
        EXPECT_LE(frames.framesHeld(), FramesAtDrawnSize::ahead + 1);
    }

    frames.treatWith([](const QImage& frame) { return frame.convertToFormat(QImage::Format_Grayscale8); });
    EXPECT_EQ(frames.framesHeld(), 0u) << "a new treatment makes every frame again";
}

} // namespace
} // namespace engine
