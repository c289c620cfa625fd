#include "DisplayEngine/MediaViews/FramesAtDrawnSize.h"

#include "DisplayEngine/MediaViews/StillPainting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace engine {

namespace {

// Few enough rows that Qt draws a band on the thread that asks, rather than on its shared threads:
// a turned picture's smoothed edges give each row a few pieces.
constexpr int makingRows = 16;
constexpr int drawingRows = 64;
// Places made for at once (cards showing one file), and places drawn at once remembered.
constexpr std::size_t mostPlaces = 4;
constexpr std::size_t mostCandidates = 8;

} // namespace

// The frames made for one place the picture is drawn at (one card of several showing one file).
struct FramesAtDrawnSize::Place {
    Placement placement;
    std::map<std::size_t, QImage> made;
    std::set<std::size_t> making;
    QImage lastShown;
    std::optional<std::size_t> stoodIn; // the frame whose place the last one shown took
};

struct FramesAtDrawnSize::State {
    qint64 frames = 0; // the first frame's key: which frames the made ones come from
    std::size_t count = 0;
    std::vector<std::shared_ptr<Place>> places; // the one drawn at last, last
    std::vector<Placement> candidates;          // drawn at once, made for when drawn at again

    void restart()
    {
        places.clear();
        candidates.clear();
    }
};

bool FramesAtDrawnSize::Placement::makesSameAs(const Placement& other) const
{
    return size == other.size && toPixels == other.toPixels && target == other.target && scale == other.scale
           && turned == other.turned;
}

FramesAtDrawnSize::FramesAtDrawnSize(OffPaintingThread offPaintingThread, std::function<void()> late)
    : m_offPaintingThread(std::move(offPaintingThread)), m_late(std::move(late)), m_state(std::make_shared<State>())
{
}

FramesAtDrawnSize::~FramesAtDrawnSize() = default;

void FramesAtDrawnSize::treatWith(Treatment treatment)
{
    m_treatment = std::move(treatment);
    m_state->restart();
}

std::size_t FramesAtDrawnSize::framesHeld() const
{
    std::size_t held = 0;
    for (const auto& place : m_state->places)
        held += place->made.size();
    return held;
}

std::optional<FramesAtDrawnSize::Placement> FramesAtDrawnSize::placementOf(const QTransform& device, double scale,
                                                                           const QRectF& target)
{
    if (device.type() == QTransform::TxProject || target.isEmpty() || !(scale > 0))
        return std::nullopt;
    Placement placement;
    placement.target = target.size();
    placement.scale = scale;
    if (device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0) {
        // Along the rows: on whole pixels, as a still tile is, so that a tile sliding by fractions
        // of a pixel keeps its frames.
        const QRectF pixels = device.mapRect(target);
        placement.size = QSize(std::max(1, qRound(pixels.width())), std::max(1, qRound(pixels.height())));
        placement.at = QPoint(qRound(pixels.x()), qRound(pixels.y()));
        placement.toPixels = QTransform::fromScale(placement.size.width() / target.width(),
                                                   placement.size.height() / target.height());
        return placement;
    }
    // Turned about where its corner lies within its pixel, so that the picture's pixels are the
    // device's.
    const QPointF origin = device.map(target.topLeft());
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF fraction = origin - whole;
    const QTransform turn(device.m11(), device.m12(), device.m21(), device.m22(), fraction.x(), fraction.y());
    const QRect bounds = turn.mapRect(QRectF(QPointF(), target.size())).toAlignedRect().adjusted(-1, -1, 1, 1);
    placement.toPixels = turn * QTransform::fromTranslate(-bounds.x(), -bounds.y());
    placement.size = bounds.size();
    placement.at = whole.toPoint() + bounds.topLeft();
    placement.turned = true;
    return placement;
}

QImage FramesAtDrawnSize::make(const QImage& frame, const Placement& placement)
{
    if (frame.isNull() || placement.size.isEmpty())
        return {};
    // An opaque frame along the rows is copied where it is drawn, not blended.
    const bool clear = placement.turned || (frame.hasAlphaChannel() && !isFullyOpaque(frame));
    QImage made(placement.size, clear ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (made.isNull())
        return {};
    made.fill(clear ? Qt::transparent : Qt::black);
    QPainter painter(&made);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, placement.turned);
    const QRectF whole(QPointF(), placement.target);
    for (int top = 0; top < placement.size.height(); top += makingRows) {
        painter.resetTransform();
        painter.setClipRect(QRect(0, top, placement.size.width(), makingRows));
        painter.setTransform(placement.toPixels);
        painter.drawImage(whole, frame);
    }
    painter.end();
    made.setDevicePixelRatio(placement.scale);
    return made;
}

bool FramesAtDrawnSize::draw(QPainter& painter, const std::vector<QImage>& frames, std::size_t index,
                             const QRectF& target)
{
    if (index >= frames.size() || target.isEmpty())
        return false;
    State& state = *m_state;
    if (frames.front().cacheKey() != state.frames || frames.size() != state.count) {
        state.restart();
        state.frames = frames.front().cacheKey();
        state.count = frames.size();
    }
    const QTransform device = painter.deviceTransform();
    // What maps the painter's points to the device once its own transform is gone.
    const QTransform base = painter.worldTransform().inverted() * device;
    if (base.type() > QTransform::TxScale)
        return false;
    const auto placement = placementOf(device, base.m11(), target);
    if (!placement)
        return false;
    auto found = std::find_if(state.places.begin(), state.places.end(),
                              [&](const auto& place) { return place->placement.makesSameAs(*placement); });
    if (found == state.places.end()) {
        const auto seen = std::find_if(state.candidates.begin(), state.candidates.end(),
                                       [&](const Placement& candidate) { return candidate.makesSameAs(*placement); });
        if (seen == state.candidates.end()) {
            state.candidates.push_back(*placement);
            if (state.candidates.size() > mostCandidates)
                state.candidates.erase(state.candidates.begin());
            return false;
        }
        state.candidates.erase(seen);
        if (state.places.size() >= mostPlaces)
            state.places.erase(state.places.begin());
        state.places.push_back(std::make_shared<Place>());
        state.places.back()->placement = *placement;
        found = state.places.end() - 1;
    }
    // Kept in the order drawn at, so that the place left longest goes first.
    std::rotate(found, found + 1, state.places.end());
    const std::shared_ptr<Place> place = state.places.back();
    ask(place, frames, index);
    const auto made = place->made.find(index);
    if (made != place->made.end()) {
        place->lastShown = made->second;
        place->stoodIn.reset();
    } else if (!place->lastShown.isNull()) {
        place->stoodIn = index;
    } else {
        return false;
    }
    const QImage picture = place->lastShown;
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QTransform toPoints = base.inverted();
    const QRect pixels(placement->at, picture.size());
    const QPointF at = toPoints.map(QPointF(pixels.topLeft()));
    for (int top = pixels.top(); top <= pixels.bottom(); top += drawingRows) {
        painter.save();
        painter.setClipRect(toPoints.mapRect(QRectF(pixels.left(), top, pixels.width(), drawingRows)), Qt::IntersectClip);
        painter.drawImage(at, picture);
        painter.restore();
    }
    painter.restore();
    return true;
}

void FramesAtDrawnSize::ask(const std::shared_ptr<Place>& place, const std::vector<QImage>& frames, std::size_t index)
{
    const std::size_t count = std::min(frames.size(), ahead + 1);
    std::set<std::size_t> wanted;
    for (std::size_t step = 0; step < count; ++step)
        wanted.insert((index + step) % frames.size());
    std::erase_if(place->made, [&wanted](const auto& entry) { return !wanted.count(entry.first); });
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t wantedIndex = (index + step) % frames.size();
        if (place->made.count(wantedIndex) || !place->making.insert(wantedIndex).second)
            continue;
        auto result = std::make_shared<QImage>();
        std::weak_ptr<Place> weak = place;
        m_offPaintingThread(
            [result, frame = frames[wantedIndex], placement = place->placement, treatment = m_treatment] {
                *result = make(treatment ? treatment(frame) : frame, placement);
            },
            [weak, result, wantedIndex, late = m_late] {
                // A place no longer drawn at, or frames treated anew, took what it was made for.
                const auto made = weak.lock();
                if (!made)
                    return;
                made->making.erase(wantedIndex);
                if (result->isNull())
                    return;
                made->made[wantedIndex] = std::move(*result);
                if (made->stoodIn == wantedIndex) {
                    made->stoodIn.reset();
                    if (late)
                        late();
                }
            });
    }
}

} // namespace engine
