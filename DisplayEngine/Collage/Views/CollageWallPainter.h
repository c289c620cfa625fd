#pragma once

#include "DisplayEngine/Collage/CollageArrangement.h"
#include "DisplayEngine/Collage/CollageWallLayout.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageItem.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace engine {

class CollageTableCanvas;
class CollageWall;

inline constexpr double collageTileRadius = 6;

inline double collageEaseInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

inline double collageEaseOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t);
}

// The four corners of a rounded rectangle, each `side` pixels square, in the colour outside it:
// laid over a picture's corners, far cheaper than clipping it to a path. Any thread.
QImage collageCornerPicture(int side, const QColor& outside, double devicePixelRatio);
// Lays `corners` (from `collageCornerPicture`) over the corners of `rect`.
void drawCollageCorners(QPainter& painter, const QRectF& rect, const QImage& corners);
// Calls `draw`, which paints a picture over `rect`, once for each band of a few rows of it, the
// painter clipped to the band: Qt hands a picture of more rows that it converts or scales to its
// shared pool of threads and waits for them, and on cores busy with decodes and the X server that
// wait held every monitor's frame for 100 ms and more. Any thread.
inline constexpr int collageStripRows = 64;
void drawCollageInStrips(QPainter& painter, const QRectF& rect, const std::function<void()>& draw);
// A decoded still covering `rect`, its middle kept where its proportions differ, its corners
// rounded by `corners` of the colour `outside`. Any thread: a card's face is drawn on a worker.
void drawCollageStill(QPainter& painter, const QImage& picture, const QRectF& rect, const QColor& outside,
                      const QImage& corners);

// A tile's old photo fading out while its new one comes, on the wall's clock.
struct CollageTileFade {
    ImageItem from;
    double start = 0;
    double duration = 0;
};

// Paints one layout of a collage wall: where the layout's tiles, lines or cards go on screen and
// how they move between changes. The wall view keeps what every layout shares (the frame clock,
// the pictures, the tiles' fades and hover controls, the pointer) and lends it through `Host`.
// One per view, made for the wall's layout; main thread only.
class CollageWallPainter {
public:
    class Host {
    public:
        virtual CollageWall& wall() = 0;
        virtual QSize wallSize() const = 0;
        // The item's picture covering `rect`, rounded off with corners of `corner`: the photo, the
        // frame an animation is at, a spinner while it comes or a placeholder when it cannot.
        virtual void drawPicture(QPainter& painter, const ImageItem& item, const QRectF& rect, double radius,
                                 const QColor& corner) = 0;
        // A tile that stands still on the wall: its photo, cross-fading from the one it replaced,
        // and its hover controls.
        virtual void drawTile(QPainter& painter, const CollagePlacedTile& tile, const QRectF& rect, double now) = 0;
        virtual const CollageTileFade* fadeOf(int slot) const = 0;
        // The hover controls of a slot's tile over `rect`, while they show or fade.
        virtual void drawTileControls(QPainter& painter, int slot, const QRectF& rect, double now) = 0;
        // The picture shown at this size once it has come (no spinner, no placeholder): a still's
        // cache key, or a playing animation's that changes every frame; asks for it otherwise.
        struct ShownPicture {
            qint64 key = 0;
            bool moving = false;
            qint64 frame = 0; // the frame a moving picture is at now
            QImage still;     // a still's pixels as decoded, through the display filter
        };
        virtual std::optional<ShownPicture> shownPicture(const ImageItem& item, QSizeF size) = 0;
        // A moving picture's frame now and its rounded corners, over the black that
        // `drawPicture` lays under its frames (a still picture is drawn whole).
        virtual void drawPictureFrame(QPainter& painter, const ImageItem& item, const QRectF& rect, double radius,
                                      const QColor& corner) = 0;
        // Asks for a picture before it is shown, after those on screen.
        virtual void prefetch(const ImageItem& item, QSizeF size) = 0;
        // Whether the slot's tile of this size draws the same at every frame: its picture is a
        // still that has come (or cannot), and nothing fades over it or shows on it.
        virtual bool tileSettled(int slot, QSizeF size) = 0;
        // The frame clock runs at least until then.
        virtual void animateUntil(double time) = 0;
        // Runs `work` on a worker beside the pictures' decodes, then `then` on this thread while
        // the wall lives, and looks for a frame to draw after it. `work` touches nothing of the
        // wall's.
        virtual void offPaintingThread(std::function<void()> work, std::function<void()> then) = 0;

    protected:
        ~Host() = default;
    };

    explicit CollageWallPainter(Host& host) : m_host(host) {}
    virtual ~CollageWallPainter() = default;
    CollageWallPainter(const CollageWallPainter&) = delete;
    CollageWallPainter& operator=(const CollageWallPainter&) = delete;

    // Milliseconds between the frames of a change: at most 30 frames a second, as a flow wall's
    // scroll runs, unless what the painter moves needs more.
    virtual int frameInterval() const { return 33; }
    // Whether the painter covers the whole wall itself; otherwise the view clears it to black.
    virtual bool paintsGround() const { return false; }
    // The pixels the picture of a tile or card this size is decoded at.
    virtual QSize pictureBox(QSizeF size, double devicePixelRatio) const;
    // The wall came on screen: what it shows now is where changes start from.
    virtual void appeared() {}
    // The wall changed; the view has taken the tiles' fades already.
    virtual void wallChanged(const CollageWallChange& /*change*/, double /*now*/) {}
    // Paints a frame of `layout` at `now`; the painter may move what it shows in between. Only
    // what the painter's clip lets through need be drawn.
    virtual void paint(QPainter& painter, CollageWallLayout& layout, double now) = 0;
    // Where the next frame, at `now`, differs from the last one painted: the whole wall unless the
    // painter knows better.
    virtual QRegion frameRegion(const CollageWallLayout& /*layout*/, double /*now*/, double /*devicePixelRatio*/)
    {
        return QRegion(QRect(QPoint(0, 0), m_host.wallSize()));
    }
    // A frame as the window's picture takes it: parts of the last frame moved as they are, in
    // this order, then `region` drawn again.
    struct Frame {
        struct Move {
            QRect area;
            QPoint by;
        };
        std::vector<Move> moves;
        QRegion region;
        bool isEmpty() const { return moves.empty() && region.isEmpty(); }
    };
    // The next frame, at `now`: `frameRegion` drawn again unless the painter moves parts of the
    // last one. Once it is taken the painter counts the moves as made.
    virtual Frame nextFrame(const CollageWallLayout& layout, double now, double devicePixelRatio)
    {
        return {{}, frameRegion(layout, now, devicePixelRatio)};
    }
    // The wall changed, was resized or shown since its pictures were last asked for ahead; false
    // asks again after the next frame.
    virtual bool prefetch(const CollageWallLayout& /*layout*/) { return true; }
    // Between frames, once what was asked for ahead may have come: makes ahead what a coming
    // change will draw.
    virtual void prepare() {}
    // Photos the painter still shows though the wall no longer holds them, or has asked for ahead.
    virtual std::vector<ImageItem> picturesShown() const { return {}; }
    // Cards whose landing time or face the painter keeps (tests).
    virtual std::size_t rememberedCards() const { return 0; }
    // The cards drawn on their own, beside the table's picture, in the last frame (tests, benchmarks).
    virtual std::size_t cardsDrawnLastFrame() const { return 0; }
    // The cards' faces made so far (tests, benchmarks).
    virtual std::size_t cardFacesMade() const { return 0; }
    // How many of those the painting thread made itself (tests).
    virtual std::size_t cardFacesMadeOnPaintingThread() const { return 0; }
    // How many times a card's face was turned into a picture of its own (tests).
    virtual std::size_t cardTurnsMade() const { return 0; }
    // How many of those turns took memory that was not touched ahead (tests).
    virtual std::size_t cardTurnsIntoFreshMemory() const { return 0; }
    // The table's picture of its landed cards; none for a wall that is no table.
    virtual const CollageTableCanvas* tableCanvas() const { return nullptr; }

protected:
    Host& m_host;
};

} // namespace engine
