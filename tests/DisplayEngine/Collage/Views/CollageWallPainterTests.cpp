#include "DisplayEngine/Collage/Views/CollageWallPainter.h"
#include "support/BusyQtThreads.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace engine;

namespace {

// A picture whose every pixel differs from its neighbours, so a row or column out of place shows.
QImage numberedPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7 + y) & 0xff, (y * 13) & 0xff, (x + y * 3) >> 4 & 0xff);
    }
    return picture;
}

struct Monitor {
    const char* name;
    QSize size;
};
const Monitor monitors[] = {{"1920x1080", {1920, 1080}}, {"1280x1024", {1280, 1024}}, {"3840x2160", {3840, 2160}}};

const QRgb untouched = qRgb(255, 0, 255);

} // namespace

// A tile as tall as the monitor, its photo decoded two pixels larger than the tile: the middle
// lands pixel for pixel, rows after rows with no seam, only where the clip lets it, and nothing
// around it is touched.
TEST(CollageWallPainter, AnUnscaledStillLandsPixelForPixelInsideItsClipAndNowhereElse)
{
    for (const Monitor& monitor : monitors) {
        SCOPED_TRACE(monitor.name);
        const QRect tile(37, 0, monitor.size.width() / 3, monitor.size.height());
        const QImage picture = numberedPicture(tile.size() + QSize(2, 2));
        const QImage corners = collageCornerPicture(int(collageTileRadius), Qt::black, 1);
        const int side = corners.width() / 2;
        // The whole tile, then a clip cutting it across rows and columns, as a line's window does.
        for (const QRect clip : {QRect(QPoint(0, 0), monitor.size), QRect(60, 101, tile.width(), tile.height() / 2 - 3)}) {
            SCOPED_TRACE(clip.y() == 0 ? "whole" : "clipped");
            QImage screen(monitor.size, QImage::Format_RGB32);
            screen.fill(untouched);
            {
                QPainter painter(&screen);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setClipRect(clip);
                drawCollageStill(painter, picture, QRectF(tile), Qt::black, corners);
            }
            int wrong = 0;
            int strayed = 0;
            for (int y = 0; y < screen.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
                for (int x = 0; x < screen.width(); ++x) {
                    const QPoint at(x, y);
                    if (!tile.contains(at) || !clip.contains(at)) {
                        strayed += line[x] != untouched;
                        continue;
                    }
                    // The rounded corners are laid over the picture.
                    const bool corner = (x < tile.left() + side || x > tile.right() - side)
                                        && (y < tile.top() + side || y > tile.bottom() - side);
                    if (!corner)
                        wrong += line[x] != picture.pixel(x - tile.left() + 1, y - tile.top() + 1);
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(strayed, 0);
        }
    }
}

// Drawn band by band, a picture scaled and laid half through over the wall comes out as the same
// picture drawn in one go: the bands meet without a seam, overlap nowhere (a row drawn twice
// would be darker) and leave out nothing of what the clip lets through.
TEST(CollageWallPainter, BandsOfAScaledPictureMeetWithoutSeamsOrOverlaps)
{
    for (const Monitor& monitor : monitors) {
        SCOPED_TRACE(monitor.name);
        const QImage picture = numberedPicture(QSize(monitor.size.width() / 2 + 7, monitor.size.height() / 2 + 5));
        const QRectF where(13.5, 2.25, monitor.size.width() * 0.6, monitor.size.height() * 0.9);
        const auto drawn = [&](bool inBands) {
            QImage screen(monitor.size, QImage::Format_RGB32);
            screen.fill(untouched);
            QPainter painter(&screen);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setClipRect(QRectF(0, 40.5, monitor.size.width(), monitor.size.height() * 0.7));
            painter.setOpacity(0.5);
            const auto draw = [&] { painter.drawImage(where, picture); };
            if (inBands)
                drawCollageInStrips(painter, where, draw);
            else
                draw();
            painter.end();
            return screen;
        };
        const QImage whole = drawn(false);
        const QImage bands = drawn(true);
        // Qt's scaling may round a level apart where it cuts a row into pieces differently; a row
        // left out or drawn twice is tens of levels off.
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            const auto* one = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
            const auto* other = reinterpret_cast<const QRgb*>(bands.constScanLine(y));
            for (int x = 0; x < whole.width(); ++x) {
                const int apart = std::max({std::abs(qRed(one[x]) - qRed(other[x])), std::abs(qGreen(one[x]) - qGreen(other[x])),
                                            std::abs(qBlue(one[x]) - qBlue(other[x]))});
                differing += apart > 3;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// Qt hands a picture of many rows that it converts or scales to its shared pool of threads and
// waits for them: with those threads busy (on a loaded machine, waiting for a core) every
// monitor's frame waited too. A tile's picture is drawn on the painting thread alone, whatever
// the pool is doing: one Qt converts as it copies, and one drawn at another size.
TEST(CollageWallPainter, ATilesPictureNeverWaitsForQtsSharedThreads)
{
    const QSize tile(1300, 2160);
    const struct {
        const char* name;
        QImage picture;
    } pictures[] = {{"three bytes a pixel", numberedPicture(tile).convertToFormat(QImage::Format_RGB888)},
                    {"another size", numberedPicture(tile * 0.8)}};
    for (const auto& [name, picture] : pictures) {
        SCOPED_TRACE(name);
        QImage screen(3840, 2160, QImage::Format_RGB32);
        screen.fill(untouched);
        EXPECT_TRUE(testing_support::paintedWhileQtsThreadsAreBusy([&] {
            QPainter painter(&screen);
            drawCollageStill(painter, picture, QRectF(QPointF(100, 0), QSizeF(tile)), Qt::black,
                             collageCornerPicture(int(collageTileRadius), Qt::black, 1));
        }));
        EXPECT_NE(screen.pixel(700, 1000), untouched);
    }
}
