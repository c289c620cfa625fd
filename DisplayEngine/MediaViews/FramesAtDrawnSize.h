#pragma once

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QTransform>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace engine {

// The frames of a playing picture made on a worker at the very pixels a painter puts them on
// (scaled, and turned with a turned card), so that a paint only copies them: Qt scales or turns a
// picture of many rows on its shared threads and waits for them, and with every monitor's frames
// painted on one thread, a playing picture that was scaled at each of its frames held them all.
// Only the frame about to show and a few after it are made, so a small animation shown over a 4K
// monitor does not take gigabytes; a frame that is not made yet in time is stood in for by the last
// one shown. A place the picture is drawn at only once (a card still landing, a zoom under way)
// makes nothing; a few places drawn at again and again (one file on several cards) are made for
// each. Main thread.
class FramesAtDrawnSize {
public:
    // Runs `work` on a worker, then `then` on the main thread while the owner of the frames lives.
    using OffPaintingThread = std::function<void(std::function<void()> work, std::function<void()> then)>;
    // What a frame goes through on the worker before it is sized (a display filter), if anything.
    using Treatment = std::function<QImage(const QImage&)>;

    // `late`: called when a frame that was stood in for is made, to paint it.
    explicit FramesAtDrawnSize(OffPaintingThread offPaintingThread, std::function<void()> late = {});
    ~FramesAtDrawnSize();
    FramesAtDrawnSize(const FramesAtDrawnSize&) = delete;
    FramesAtDrawnSize& operator=(const FramesAtDrawnSize&) = delete;

    // Draws frame `index` of `frames` over `target` (in the painter's coordinates) from its made
    // pixels, or from the last frame shown there while it is made, and asks for the frames to come.
    // False: nothing is made for that place yet, and the caller draws the frame itself.
    bool draw(QPainter& painter, const std::vector<QImage>& frames, std::size_t index, const QRectF& target);
    // What the frames go through from now on; what was made before is dropped.
    void treatWith(Treatment treatment);

    // The frames held made, the one shown among them (tests).
    std::size_t framesHeld() const;
    // How many frames ahead of the one shown are made.
    static constexpr std::size_t ahead = 2;

    // Where a frame drawn over `target` through `device` lands on the device's pixels: the
    // picture to make, and the pixel its top left goes on. Nothing for a projected painter.
    struct Placement {
        QSize size;           // the made picture, in pixels
        QTransform toPixels;  // from the target's own coordinates (its top left at 0,0) to the picture's
        QSizeF target;        // the target's size
        double scale = 1;     // the device's pixels to a point once the painter's own transform is gone
        QPoint at;            // where the picture's top left lies on the device
        bool turned = false;  // not along the device's rows: drawn with see-through corners
        // Made alike, wherever it lies.
        bool makesSameAs(const Placement& other) const;
    };
    static std::optional<Placement> placementOf(const QTransform& device, double scale, const QRectF& target);
    // The frame made for that placement (any thread).
    static QImage make(const QImage& frame, const Placement& placement);

private:
    struct Place;
    struct State;
    void ask(const std::shared_ptr<Place>& place, const std::vector<QImage>& frames, std::size_t index);

    OffPaintingThread m_offPaintingThread;
    Treatment m_treatment;
    std::function<void()> m_late;
    std::shared_ptr<State> m_state;
};

} // namespace engine
