#include "DisplayEngine/Collage/Views/CollageWallView.h"

#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/Core/ColorHex.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <set>

namespace engine {

namespace {

constexpr int frameInterval = 33; // at most 30 frames a second
constexpr double tileRadius = 6;
constexpr double cardRadius = 2;
constexpr double cardFacePad = 5; // the shadow's reach beside the card, and a clear pixel
constexpr double idleHideAfter = 3.0;
constexpr double cardLanding = 0.45; // seconds a new card takes to fade and settle in
constexpr double cardDeparture = 0.35; // seconds a card that leaves the table takes to fade out

double easeInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

double easeOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t);
}

QRectF mix(const QRectF& from, const QRectF& to, double t)
{
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                  from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
}

// Covers `target` with the picture, cropping what overhangs (the tiles of a flow wall already
// have the picture's proportions, so nothing is lost there).
QRectF coverSource(QSizeF picture, const QRectF& target)
{
    const double scale = std::max(target.width() / picture.width(), target.height() / picture.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown.width(),
                  shown.height());
}

// A picture decoded to cover a size is drawn unscaled when it covers it within a pixel or two.
bool coversWithoutScaling(QSize picture, QSize pixels)
{
    return picture.width() >= pixels.width() - 2 && picture.height() >= pixels.height() - 2
           && (picture.width() <= pixels.width() + 2 || picture.height() <= pixels.height() + 2);
}

// What a tile plays itself: the frames of an animated file. Videos show their poster and cloud
// items their bytes, as stills.
bool playsFrames(const ImageItem& item)
{
    return !item.hasCloudSource() && item.mediaType != MediaType::video && item.animationType != AnimationType::none;
}

// The open button of a tile's hover controls, at its top right.
QRectF openButtonRect(const QRectF& tile) { return QRectF(tile.right() - 8 - 24, tile.top() + 8, 24, 24); }

} // namespace

CollageWallView::CollageWallView(std::unique_ptr<CollageWall> wall, CollageImageLoader& loader, QWidget* parent)
    : QWidget(parent), m_wall(std::move(wall)), m_loader(loader)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_heartbeat.setInterval(static_cast<int>(CollageWall::heartbeat * 1000));
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { m_wall->tick(); });
    m_frameTimer.setInterval(frameInterval);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        update();
        updateFrameTimer();
    });
    connect(m_wall.get(), &CollageWall::changed, this, &CollageWallView::wallChanged);
    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, &CollageWallView::applyClick);
    connect(m_wall.get(), &CollageWall::scrollingChanged, this, [this] { updateFrameTimer(); });
    m_lastTemplate = m_wall->currentTemplate();
    m_lastSlots = m_wall->slotItems();
    m_lastDrops = m_wall->drops();
    m_imageFilter = storedImageFilter();
    m_filterObservation = platform::NotificationCenter::shared().observe(
        imageFilterChangedNotification, [this](const nlohmann::json&) { setImageFilter(storedImageFilter()); });
    qApp->installEventFilter(this);
    m_menuFilterInstalled = true;
}

CollageWallView::~CollageWallView()
{
    if (m_menuFilterInstalled)
        qApp->removeEventFilter(this);
    m_loader.cancel(this);
}

std::unique_ptr<CollageWallView> CollageWallView::forViewModel(SlideshowViewModel& viewModel,
                                                              CollageCoordinator* coordinator, CollageRole role,
                                                              CollageSlideshowSettingsStore& settings, QWidget* parent)
{
    QPointer<SlideshowViewModel> model(&viewModel);
    CollageWall::Inputs inputs;
    inputs.pool = viewModel.images();
    inputs.layout = viewModel.collageLayout();
    inputs.isPaused = viewModel.isPaused();
    inputs.role = role;
    inputs.poolGeneration = viewModel.collagePoolGeneration();
    inputs.captureWall = [model](CollageWallState state) {
        if (SlideshowViewModel* target = model.data())
            target->setCollageWallSnapshot(std::move(state));
    };
    inputs.restoreWall = [model]() -> std::optional<CollageWallState> {
        const SlideshowViewModel* target = model.data();
        if (target == nullptr)
            return std::nullopt;
        return target->collageWallSnapshot();
    };
    inputs.onFlowColumns = [model](int columns) {
        if (SlideshowViewModel* target = model.data())
            target->setCollageFlowColumns(columns);
    };
    auto wall = std::make_unique<CollageWall>(std::move(inputs), settings, coordinator,
                                              platform::Scheduler::current(), systemUniformRandom());
    auto view = std::make_unique<CollageWallView>(std::move(wall), CollageImageLoader::shared(), parent);
    CollageWall* rawWall = &view->wall();
    connect(&viewModel, &SlideshowViewModel::collageWallSteps, rawWall, &CollageWall::handleWallStep);
    connect(&viewModel, &SlideshowViewModel::changed, rawWall, [model, rawWall](SlideshowViewModel::Field field) {
        const SlideshowViewModel* source = model.data();
        if (source == nullptr)
            return;
        if (field == SlideshowViewModel::Field::isPaused)
            rawWall->setPaused(source->isPaused());
        else if (field == SlideshowViewModel::Field::images)
            rawWall->setPool(source->images());
    });
    view->setOnDrillIn([model](const ImageItem& item) {
        if (SlideshowViewModel* target = model.data())
            target->showItemFromCollage(item.id);
    });
    return view;
}

void CollageWallView::setImageFilter(ImageFilter filter)
{
    if (filter == m_imageFilter)
        return;
    m_imageFilter = filter;
    m_pictures.clear();
    m_prefetchDue = true;
    m_loader.cancel(this);
    update();
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void CollageWallView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_wall->setSize(width(), height());
    m_wall->appear();
    m_lastSlots = m_wall->slotItems();
    m_lastDrops = m_wall->drops();
    m_lastTemplate = m_wall->currentTemplate();
    m_prefetchDue = true;
    m_heartbeat.start();
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesPointer());
    updateFrameTimer();
}

void CollageWallView::hideEvent(QHideEvent* event)
{
    m_heartbeat.stop();
    m_frameTimer.stop();
    m_wall->disappear();
    m_loader.cancel(this);
    // What was still coming is asked for again when the wall shows, not left spinning.
    std::erase_if(m_pictures, [](const auto& entry) { return entry.second.state == PictureState::loading; });
    QWidget::hideEvent(event);
}

void CollageWallView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_wall->setSize(width(), height());
    m_prefetchDue = true;
}

bool CollageWallView::takesPointer() const { return !EngineServices::hostShell()->isKioskMode(); }

void CollageWallView::updateFrameTimer()
{
    bool loading = false;
    for (const auto& [key, picture] : m_pictures)
        loading = loading || picture.state == PictureState::loading;
    const bool animating = m_wall->now() < m_animationEnd || std::any_of(m_pictures.begin(), m_pictures.end(), [](const auto& entry) {
        return entry.second.frames.size() > 1;
    });
    const bool wanted = isVisible() && (m_wall->isScrolling() || animating || loading);
    if (wanted && !m_frameTimer.isActive())
        m_frameTimer.start();
    else if (!wanted && m_frameTimer.isActive())
        m_frameTimer.stop();
}

void CollageWallView::wallChanged(const CollageWallChange& change)
{
    const double now = m_wall->now();
    const auto& wallSlots = m_wall->slotItems();
    if (change.animation != CollageAnimation::none && change.duration > 0) {
        for (std::size_t slot = 0; slot < wallSlots.size() && slot < m_lastSlots.size(); ++slot) {
            if (wallSlots[slot] != m_lastSlots[slot])
                m_fades.insert_or_assign(static_cast<int>(slot), Fade{m_lastSlots[slot], now, change.duration});
        }
        if (m_wall->currentTemplate() != m_lastTemplate) {
            m_fromTemplate = m_lastTemplate;
            m_variantStart = now;
            m_variantDuration = change.duration;
        }
        m_animationEnd = std::max(m_animationEnd, now + change.duration);
    }
    const auto& drops = m_wall->drops();
    for (const CollageDrop& drop : drops) {
        if (!m_appearedAt.count(drop.id))
            m_appearedAt[drop.id] = change.animation == CollageAnimation::none ? now - 10 : now;
    }
    if (change.animation != CollageAnimation::none) {
        for (std::size_t index = 0; index < m_lastDrops.size(); ++index) {
            const CollageDrop& left = m_lastDrops[index];
            if (std::any_of(drops.begin(), drops.end(), [&left](const CollageDrop& drop) { return drop.id == left.id; }))
                continue;
            Departure departure{left, now, {}};
            for (std::size_t below = 0; below < index; ++below)
                departure.below.insert(m_lastDrops[below].id);
            m_departures.push_back(std::move(departure));
        }
        m_animationEnd = std::max(m_animationEnd, now + std::max(cardLanding, cardDeparture));
    }
    m_lastDrops = drops;
    // A service of some hours drops thousands of cards; only those still in sight are remembered.
    std::erase_if(m_appearedAt, [this](const auto& entry) { return !onTableOrLeaving(entry.first); });
    if (m_wall->flowLayoutGeneration() != m_flowGeneration) {
        // Tiles laid out anew take their places at once.
        m_flowGeneration = m_wall->flowLayoutGeneration();
        m_lengthMotion.reset();
        m_paintedFlow.reset();
    } else if (m_wall->layout() == CollageLayout::flow && m_paintedFlow && change.animation != CollageAnimation::none
               && change.duration > 0) {
        LengthMotion motion{*m_paintedFlow, {}, now, change.duration};
        for (const CollageFlowLine& line : layoutCollageWall(*m_wall, size(), now).lines)
            motion.startPhase[line.index] = line.phase;
        m_lengthMotion = std::move(motion);
    }
    m_lastSlots = wallSlots;
    m_lastTemplate = m_wall->currentTemplate();
    m_prefetchDue = true;
    update();
    updateFrameTimer();
}

// ---- Pictures ---------------------------------------------------------------------------------

std::size_t CollageWallView::pendingPictures() const
{
    return static_cast<std::size_t>(std::count_if(m_pictures.begin(), m_pictures.end(), [](const auto& entry) {
        return entry.second.state == PictureState::loading;
    }));
}

QSize CollageWallView::pictureBox(const CollagePlacedTile& tile, QSizeF rect) const
{
    const double ratio = devicePixelRatioF();
    // Flow tiles are as wide as their column (as high as their row) whatever the photo's
    // proportions, so one decode serves before and after its aspect is known, at the very
    // pixels the tile shows, so painting never scales it.
    if (m_wall->layout() == CollageLayout::flow && tile.slot >= 0)
        return m_wall->isHorizontal() ? QSize(0, std::max(1, qRound(rect.height() * ratio)))
                                      : QSize(std::max(1, qRound(rect.width() * ratio)), 0);
    return QSize(std::max(1, qRound(rect.width() * ratio)), std::max(1, qRound(rect.height() * ratio)));
}

CollageWallView::Picture& CollageWallView::picture(const ImageItem& item, QSize box, bool ahead)
{
    const std::string key = CollageImageLoader::cacheKey(item, box);
    auto found = m_pictures.find(key);
    if (found != m_pictures.end())
        return found->second;
    Picture& entry = m_pictures[key];
    if (playsFrames(item)) {
        requestAnimation(item, box, key);
        return m_pictures[key];
    }
    if (auto hit = m_loader.cached(item, box)) {
        entry.state = PictureState::ready;
        entry.image = applyingImageFilter(*hit, m_imageFilter);
        entry.aspect = double(hit->width()) / hit->height();
        if (m_wall->layout() == CollageLayout::flow)
            m_wall->noteAspect(entry.aspect, item.id);
        return m_pictures[key];
    }
    const QUuid id = item.id;
    m_loader.request(item, box, this, [this, key, id, file = item.url](const QImage& image) {
        auto target = m_pictures.find(key);
        if (target == m_pictures.end())
            return;
        if (image.isNull() || image.height() <= 0) {
            target->second.state = PictureState::failed;
            // A kiosk host takes the photo off every wall rather than show its placeholder.
            UndecodableMedia::shared().noteFailure(file);
        } else {
            target->second.state = PictureState::ready;
            target->second.image = applyingImageFilter(image, m_imageFilter);
            target->second.aspect = double(image.width()) / image.height();
            if (m_wall->layout() == CollageLayout::flow)
                m_wall->noteAspect(target->second.aspect, id);
        }
        update();
    }, ahead ? CollageImageLoader::Urgency::ahead : CollageImageLoader::Urgency::now);
    return m_pictures[key];
}

void CollageWallView::prefetchLines(const CollageWallLayout& layout)
{
    // Every tile of a scrolling line is decoded before it scrolls in, after the ones on screen:
    // no spinner at the edge, no reflow as it arrives, and the wall holds all its pictures from
    // its first seconds on rather than growing lap by lap.
    if (!m_prefetchDue)
        return;
    m_prefetchDue = false;
    const auto& wallSlots = m_wall->slotItems();
    for (const CollageFlowLine& line : layout.lines) {
        for (const CollagePlacedTile& tile : line.tiles) {
            if (tile.slot >= 0 && tile.slot < static_cast<int>(wallSlots.size()))
                picture(wallSlots[static_cast<std::size_t>(tile.slot)], pictureBox(tile, tile.rect.size()), true);
        }
    }
}

void CollageWallView::requestAnimation(const ImageItem& item, QSize box, const std::string& key)
{
    const QUuid id = item.id;
    m_loader.requestAnimation(item, box, this, [this, key, id, file = item.url](std::shared_ptr<const CollageAnimationFrames> animation) {
        auto target = m_pictures.find(key);
        if (target == m_pictures.end())
            return;
        Picture& shown = target->second;
        if (!animation || animation->storedSize.isEmpty()) {
            shown.state = PictureState::failed;
            UndecodableMedia::shared().noteFailure(file);
        } else {
            shown.state = PictureState::ready;
            shown.animation = animation;
            shown.frames.clear();
            for (const QImage& frame : animation->frames)
                shown.frames.push_back(applyingImageFilter(frame, m_imageFilter));
            shown.startedAt = m_wall->now();
            // The stored grid's ratio, as the player shows the file.
            shown.aspect = double(animation->storedSize.width()) / animation->storedSize.height();
            if (m_wall->layout() == CollageLayout::flow)
                m_wall->noteAspect(shown.aspect, id);
        }
        update();
        updateFrameTimer();
    });
}

std::size_t CollageWallView::playingAnimations() const
{
    return static_cast<std::size_t>(std::count_if(m_pictures.begin(), m_pictures.end(),
                                                  [](const auto& entry) { return !entry.second.frames.empty(); }));
}

void CollageWallView::drawAnimation(QPainter& painter, Picture& shown, const QRectF& rect)
{
    // Fitted inside the tile with black bars, as an animated player shows a file.
    const std::size_t index = shown.animation->timeline.frameIndexAt(m_wall->now() - shown.startedAt);
    const QImage& frame = shown.frames[std::min(index, shown.frames.size() - 1)];
    painter.fillRect(rect, Qt::black);
    const QSizeF fitted = QSizeF(frame.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF where(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2, fitted.width(),
                       fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(where, frame);
}

void CollageWallView::forgetUnusedPictures()
{
    // Keep what the wall still shows; everything else goes, and so do decodes nobody wants.
    std::set<std::string> keep;
    const auto hold = [&keep](const ImageItem& item) { keep.insert(item.url.string() + '\n'); };
    for (const ImageItem& item : m_wall->slotItems())
        hold(item);
    for (const CollageDrop& drop : m_wall->drops())
        hold(drop.item);
    for (const auto& [slot, fade] : m_fades)
        hold(fade.from);
    for (const Departure& departure : m_departures)
        hold(departure.drop.item);
    for (auto entry = m_pictures.begin(); entry != m_pictures.end();) {
        const std::string prefix = entry->first.substr(0, entry->first.find('\n') + 1);
        if (keep.count(prefix)) {
            ++entry;
            continue;
        }
        if (entry->second.state == PictureState::loading)
            m_loader.cancel(this, entry->first);
        entry = m_pictures.erase(entry);
    }
}

void CollageWallView::drawCorners(QPainter& painter, const QRectF& rect, double radius, const QColor& corner)
{
    const double ratio = painter.device()->devicePixelRatioF();
    const int side = std::max(1, static_cast<int>(std::ceil(radius * ratio)));
    QImage& quarters = m_corners[{side, corner.rgba()}];
    if (quarters.isNull()) {
        // The four corners of a rounded rectangle in one small picture: the colour outside a circle.
        quarters = QImage(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
        quarters.fill(Qt::transparent);
        QPainter paint(&quarters);
        paint.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(quarters.rect());
        QPainterPath circle;
        circle.addEllipse(QRectF(quarters.rect()));
        paint.fillPath(outside.subtracted(circle), corner);
        paint.end();
        quarters.setDevicePixelRatio(ratio);
    }
    const double logical = side / ratio;
    const auto put = [&](double x, double y, int column, int row) {
        painter.drawImage(QRectF(x, y, logical, logical), quarters, QRectF(column * side, row * side, side, side));
    };
    put(rect.left(), rect.top(), 0, 0);
    put(rect.right() - logical, rect.top(), 1, 0);
    put(rect.left(), rect.bottom() - logical, 0, 1);
    put(rect.right() - logical, rect.bottom() - logical, 1, 1);
}

CollageWallView::Picture& CollageWallView::pictureToDraw(const ImageItem& item, QSizeF size)
{
    CollagePlacedTile probe;
    probe.slot = m_wall->layout() == CollageLayout::scatter ? -1 : 0;
    return picture(item, pictureBox(probe, size));
}

void CollageWallView::drawPicture(QPainter& painter, const ImageItem& item, const QRectF& rect, double radius,
                                  const QColor& corner)
{
    if (rect.isEmpty())
        return;
    Picture& shown = pictureToDraw(item, rect.size());
    painter.save();
    if (shown.state == PictureState::ready && !shown.frames.empty()) {
        drawAnimation(painter, shown, rect);
        drawCorners(painter, rect, radius, corner);
        painter.restore();
        return;
    }
    if (shown.state == PictureState::ready) {
        // The size comes from the rectangle's own size, not from its pixel-aligned bounds, so a
        // tile sliding by fractions of a pixel keeps one size.
        const double ratio = painter.device()->devicePixelRatioF();
        const QSize pixels(std::max(1, qRound(rect.width() * ratio)), std::max(1, qRound(rect.height() * ratio)));
        const QPointF at(std::round(rect.x() * ratio) / ratio, std::round(rect.y() * ratio) / ratio);
        const QRectF target(at, QSizeF(pixels) / ratio);
        const QSize size = shown.image.size();
        if (coversWithoutScaling(size, pixels)) {
            // Decoded at the tile's own size: a copy of its middle, no scaling.
            const QSize drawn = size.boundedTo(pixels);
            const QPoint from((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2);
            painter.drawImage(QRectF(at, QSizeF(drawn) / ratio), shown.image, QRectF(from, QSizeF(drawn)));
        } else {
            // Another size for a moment (an old photo fading out of a tile that changed length):
            // scaled as it is drawn rather than kept twice.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, shown.image, coverSource(QSizeF(size), QRectF(QPointF(), QSizeF(pixels))));
        }
        drawCorners(painter, target, radius, corner);
        painter.restore();
        return;
    }
    // Corners painted over rather than a clip path, which costs far more than the pixels it saves.
    painter.fillRect(rect, Qt::black);
    switch (shown.state) {
    case PictureState::ready:
        break;
    case PictureState::failed: {
        // The photo cannot be shown: a quiet placeholder instead of a spinner that never ends.
        painter.fillRect(rect, QColor(38, 38, 40));
        const double side = std::min(rect.width(), rect.height()) * 0.22;
        const QRectF frame(rect.center().x() - side / 2, rect.center().y() - side * 0.4, side, side * 0.8);
        painter.setPen(QPen(QColor(110, 110, 115), std::max(1.0, side / 16)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, side / 10, side / 10);
        painter.drawLine(QPointF(frame.left() + side * 0.15, frame.bottom() - side * 0.15),
                         QPointF(frame.center().x(), frame.center().y()));
        painter.drawLine(QPointF(frame.center().x(), frame.center().y()),
                         QPointF(frame.right() - side * 0.15, frame.bottom() - side * 0.15));
        break;
    }
    case PictureState::loading: {
        const double side = std::min({rect.width(), rect.height(), 24.0});
        const QRectF ring(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        painter.setPen(QPen(QColor(200, 200, 200), 2));
        const int start = static_cast<int>(std::fmod(m_wall->now() * 360, 360) * 16);
        painter.drawArc(ring, -start, 270 * 16);
        break;
    }
    }
    drawCorners(painter, rect, radius, corner);
    painter.restore();
}

// ---- Painting ---------------------------------------------------------------------------------

void CollageWallView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The table's picture holds its own ground.
    if (m_wall->layout() != CollageLayout::scatter)
        painter.fillRect(rect(), Qt::black);
    painter.setClipRect(rect());
    const double now = m_wall->now();
    CollageWallLayout layout = layoutCollageWall(*m_wall, size(), now);
    if (m_wall->layout() == CollageLayout::flow) {
        blendLengths(layout, now);
        m_paintedFlow = layout;
    }
    for (auto fade = m_fades.begin(); fade != m_fades.end();) {
        if (now >= fade->second.start + fade->second.duration)
            fade = m_fades.erase(fade);
        else
            ++fade;
    }
    std::erase_if(m_departures, [now](const Departure& departure) { return now >= departure.start + cardDeparture; });

    if (m_wall->layout() == CollageLayout::scatter) {
        drawTable(painter, layout, now);
        std::erase_if(m_cardFaces, [this](const auto& entry) { return !onTableOrLeaving(entry.first); });
    } else {
        const bool variantMoving = !m_fromTemplate.empty() && now < m_variantStart + m_variantDuration;
        const std::vector<QRectF> from = m_fromTemplate;
        for (const CollagePlacedTile& tile : layout.tiles) {
            QRectF target = tile.rect;
            if (variantMoving && m_wall->layout() == CollageLayout::collage
                && tile.slot < static_cast<int>(from.size())) {
                const QRectF& unit = from[static_cast<std::size_t>(tile.slot)];
                const QRectF old(unit.x() * width() + CollageWall::flowSpacing / 2,
                                 unit.y() * height() + CollageWall::flowSpacing / 2,
                                 unit.width() * width() - CollageWall::flowSpacing,
                                 unit.height() * height() - CollageWall::flowSpacing);
                target = mix(old, tile.rect, easeInOut((now - m_variantStart) / m_variantDuration));
            }
            drawTile(painter, tile, target, now);
        }
        for (const CollageFlowLine& line : layout.lines)
            drawLine(painter, line);
        prefetchLines(layout);
    }
    forgetUnusedPictures();
}

void CollageWallView::drawTile(QPainter& painter, const CollagePlacedTile& tile, const QRectF& rect, double now)
{
    const auto& wallSlots = m_wall->slotItems();
    if (tile.slot < 0 || tile.slot >= static_cast<int>(wallSlots.size()))
        return;
    const ImageItem& item = wallSlots[static_cast<std::size_t>(tile.slot)];
    const auto fade = m_fades.find(tile.slot);
    if (fade != m_fades.end()) {
        const double t = easeInOut((now - fade->second.start) / fade->second.duration);
        painter.setOpacity(1 - t);
        drawPicture(painter, fade->second.from, rect, tileRadius, Qt::black);
        painter.setOpacity(t);
        drawPicture(painter, item, rect, tileRadius, Qt::black);
        painter.setOpacity(1);
    } else {
        drawPicture(painter, item, rect, tileRadius, Qt::black);
    }
    if (hoverControlsShown(tile.slot))
        drawHoverControls(painter, item, rect);
}

bool CollageWallView::onTableOrLeaving(const QUuid& card) const
{
    const auto& drops = m_wall->drops();
    return std::any_of(drops.begin(), drops.end(), [&card](const CollageDrop& drop) { return drop.id == card; })
           || std::any_of(m_departures.begin(), m_departures.end(),
                          [&card](const Departure& departure) { return departure.drop.id == card; });
}

std::size_t CollageWallView::rememberedCards() const { return std::max(m_appearedAt.size(), m_cardFaces.size()); }

bool CollageWallView::hoverControlsShown(int slot) const
{
    return m_hoverSlot == slot && takesPointer() && m_wall->settings().showTileHoverControls()
           && m_wall->now() - m_hoverShownAt < idleHideAfter;
}

void CollageWallView::drawCard(QPainter& painter, const CollageDrop& drop, const CollagePlacedTile& tile, double now,
                               double opacity)
{
    const auto landed = m_appearedAt.find(drop.id);
    const double age = landed == m_appearedAt.end() ? 1 : (now - landed->second) / cardLanding;
    const double settle = easeInOut(age);
    const double scale = 1.25 - 0.25 * settle;
    painter.save();
    painter.setOpacity(std::clamp(age, 0.0, 1.0) * opacity);
    painter.translate(tile.rect.center());
    painter.rotate(tile.rotation);
    painter.scale(scale, scale);
    const QRectF card(-tile.rect.width() / 2, -tile.rect.height() / 2, tile.rect.width(), tile.rect.height());
    const QRectF inner = card.adjusted(collageCardMargin, collageCardMargin, -collageCardMargin, -collageCardMargin);
    const Picture* shown = inner.isEmpty() ? nullptr : &pictureToDraw(drop.item, inner.size());
    if (shown == nullptr || shown->state != PictureState::ready || !shown->frames.empty()) {
        // A spinner or a playing animation changes every frame: drawn as it is.
        drawCardFace(painter, drop.item, card);
        painter.restore();
        return;
    }
    const double ratio = painter.device()->devicePixelRatioF();
    CardFace& face = m_cardFaces[drop.id];
    const qint64 pictureKey = shown->image.cacheKey();
    if (face.image.isNull() || face.size != card.size() || face.picture != pictureKey
        || face.image.devicePixelRatio() != ratio) {
        // Room for the shadow below and beside the card, and a clear pixel all round so that its
        // turned edges are smoothed.
        const QRectF bounds = card.adjusted(-cardFacePad, -cardFacePad, cardFacePad, cardFacePad + 8);
        face.image = QImage(static_cast<int>(std::ceil(bounds.width() * ratio)), static_cast<int>(std::ceil(bounds.height() * ratio)),
                            QImage::Format_ARGB32_Premultiplied);
        face.image.setDevicePixelRatio(ratio);
        face.image.fill(Qt::transparent);
        QPainter paint(&face.image);
        paint.setRenderHint(QPainter::Antialiasing);
        paint.translate(-bounds.topLeft());
        drawCardFace(paint, drop.item, card);
        paint.end();
        face.size = card.size();
        face.picture = pictureKey;
    }
    QPointF at = card.topLeft() - QPointF(cardFacePad, cardFacePad);
    if (painter.transform().type() <= QTransform::TxTranslate) {
        // Unturned at full size: placed on whole pixels, copied without resampling.
        const QPointF device = painter.transform().map(at);
        at += QPointF(std::round(device.x() * ratio) / ratio - device.x(), std::round(device.y() * ratio) / ratio - device.y());
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(at, face.image);
    painter.restore();
}

std::optional<CollageTableCanvas::Card> CollageWallView::landedCard(const CollagePlacedTile& tile, double now)
{
    const auto& drops = m_wall->drops();
    if (tile.drop < 0 || tile.drop >= static_cast<int>(drops.size()))
        return std::nullopt;
    const CollageDrop& drop = drops[static_cast<std::size_t>(tile.drop)];
    const auto landed = m_appearedAt.find(drop.id);
    if (landed != m_appearedAt.end() && now - landed->second < cardLanding)
        return std::nullopt;
    const QRectF inner = QRectF(QPointF(0, 0), tile.rect.size())
                             .adjusted(collageCardMargin, collageCardMargin, -collageCardMargin, -collageCardMargin);
    if (inner.isEmpty())
        return std::nullopt;
    const Picture& shown = pictureToDraw(drop.item, inner.size());
    // A spinner or a playing animation changes every frame.
    if (shown.state != PictureState::ready || !shown.frames.empty())
        return std::nullopt;
    return CollageTableCanvas::Card{drop.id, tile.rect, tile.rotation, shown.image.cacheKey()};
}

void CollageWallView::drawTable(QPainter& painter, const CollageWallLayout& layout, double now)
{
    const auto& drops = m_wall->drops();
    // A card fading out stays where it lay in the stack: above the cards that were under it and
    // below the others, so the picture holds only the cards under the lowest of them.
    std::vector<std::size_t> departsAt;
    std::size_t cut = layout.tiles.size();
    for (const Departure& departure : m_departures) {
        std::size_t at = 0;
        for (std::size_t index = 0; index < drops.size(); ++index) {
            if (departure.below.count(drops[index].id))
                at = index + 1;
        }
        departsAt.push_back(at);
        cut = std::min(cut, at);
    }
    // The cards from the bottom up to the first one still landing or loading lie in one picture;
    // the ones above it are drawn as they move.
    std::vector<CollageTableCanvas::Card> landed;
    for (std::size_t index = 0; index < cut; ++index) {
        const auto card = landedCard(layout.tiles[index], now);
        if (!card)
            break;
        landed.push_back(*card);
    }
    const auto dropOf = [&drops](const CollagePlacedTile& tile) -> const CollageDrop& {
        return drops[static_cast<std::size_t>(tile.drop)];
    };
    m_table.update(size(), painter.device()->devicePixelRatioF(), Qt::black, landed, [&](QPainter& table, std::size_t index) {
        drawCard(table, dropOf(layout.tiles[index]), layout.tiles[index], now);
    });
    painter.drawImage(QPointF(0, 0), m_table.image());
    const auto drawDepartures = [&](std::size_t at) {
        for (std::size_t index = 0; index < m_departures.size(); ++index) {
            if (departsAt[index] != at)
                continue;
            const Departure& departure = m_departures[index];
            drawCard(painter, departure.drop, placeCollageCard(departure.drop, 0, size()), now,
                     1 - easeOut((now - departure.start) / cardDeparture));
        }
    };
    for (std::size_t index = landed.size(); index < layout.tiles.size(); ++index) {
        drawDepartures(index);
        drawCard(painter, dropOf(layout.tiles[index]), layout.tiles[index], now);
    }
    drawDepartures(layout.tiles.size());
}

void CollageWallView::drawCardFace(QPainter& painter, const ImageItem& item, const QRectF& card)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawRoundedRect(card.translated(0, 8).adjusted(-4, -4, 4, 4), 8, 8);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 3, 3);
    drawPicture(painter, item, card.adjusted(collageCardMargin, collageCardMargin, -collageCardMargin, -collageCardMargin),
                cardRadius, Qt::white);
}

void CollageWallView::blendLengths(CollageWallLayout& layout, double now)
{
    if (!m_lengthMotion)
        return;
    const LengthMotion& motion = *m_lengthMotion;
    const double progress = (now - motion.start) / motion.duration;
    if (!(progress < 1)) {
        m_lengthMotion.reset();
        return;
    }
    const double eased = easeInOut(progress);
    const bool horizontal = m_wall->isHorizontal();
    const auto along = [horizontal](const QRectF& rect) { return horizontal ? rect.left() : rect.top(); };
    const auto length = [horizontal](const QRectF& rect) { return horizontal ? rect.width() : rect.height(); };
    const auto across = [horizontal](const QRectF& rect) { return horizontal ? rect.top() : rect.left(); };
    const auto placed = [horizontal](const QRectF& rect, double start, double extent) {
        return horizontal ? QRectF(start, rect.top(), extent, rect.height()) : QRectF(rect.left(), start, rect.width(), extent);
    };
    const auto lengthsOf = [&](const std::vector<CollagePlacedTile>& tiles) {
        std::map<int, double> lengths;
        for (const CollagePlacedTile& tile : tiles)
            lengths[tile.slot] = length(tile.rect);
        return lengths;
    };
    // Each tile takes a length between the old and the new one and the tiles after it follow on,
    // so nothing in a line overlaps or parts while it changes.
    const auto relay = [&](std::vector<CollagePlacedTile>& tiles, const std::map<int, double>& before, double from) {
        double at = from;
        std::optional<double> line;
        for (CollagePlacedTile& tile : tiles) {
            if (line && *line != across(tile.rect))
                at = from;
            line = across(tile.rect);
            const auto old = before.find(tile.slot);
            const double extent = old == before.end() ? length(tile.rect)
                                                      : old->second + (length(tile.rect) - old->second) * eased;
            tile.rect = placed(tile.rect, at, extent);
            at += extent + CollageWall::flowSpacing;
        }
        return at;
    };
    if (!layout.tiles.empty() && !motion.from.tiles.empty())
        relay(layout.tiles, lengthsOf(motion.from.tiles), along(layout.tiles.front().rect));
    const auto wrapped = [](double value, double period) { return value - period * std::floor(value / period + 0.5); };
    for (CollageFlowLine& line : layout.lines) {
        const auto old = std::find_if(motion.from.lines.begin(), motion.from.lines.end(), [&line](const CollageFlowLine& from) {
            return from.index == line.index && from.frame == line.frame && from.horizontal == line.horizontal;
        });
        const auto startPhase = motion.startPhase.find(line.index);
        if (old == motion.from.lines.end() || startPhase == motion.startPhase.end() || !(line.period > 0)
            || !(old->period > 0))
            continue;
        const double period = relay(line.tiles, lengthsOf(old->tiles), 0);
        if (!(period > 0))
            continue;
        // The line keeps sliding as the scroll goes, and its phase moves from the old to the new
        // one with the lengths, so the point at the window's start stays where a reflow keeps it.
        const double travelled = wrapped(line.phase - startPhase->second, line.period);
        const double towards = wrapped(startPhase->second - old->phase, line.period);
        double phase = std::fmod(old->phase + towards * eased + travelled, period);
        if (phase < 0)
            phase += period;
        line.period = period;
        line.phase = phase;
        const double window = length(line.frame);
        line.copies = std::max(2, static_cast<int>(std::ceil((window + CollageWall::flowSpacing) / period + 1)));
    }
}

void CollageWallView::drawLine(QPainter& painter, const CollageFlowLine& line)
{
    if (line.tiles.empty() || !(line.period > 0))
        return;
    // Every tile's picture was decoded at the very pixels it shows, so a frame only moves them:
    // the tiles that reach into the line's window are copied at their place in the loop.
    painter.save();
    painter.setClipRect(line.frame, Qt::IntersectClip);
    const auto& wallSlots = m_wall->slotItems();
    const double now = m_wall->now();
    for (int copy = 0; copy < line.copies; ++copy) {
        const double along = copy * line.period - line.phase;
        const QPointF origin = line.frame.topLeft() + (line.horizontal ? QPointF(along, 0) : QPointF(0, along));
        for (const CollagePlacedTile& tile : line.tiles) {
            const QRectF rect = tile.rect.translated(origin);
            if (!rect.intersects(line.frame))
                continue;
            drawPicture(painter, wallSlots[static_cast<std::size_t>(tile.slot)], rect, tileRadius, Qt::black);
            // A tile that changed fades its old photo out over the new one.
            const auto fade = m_fades.find(tile.slot);
            if (fade == m_fades.end())
                continue;
            painter.setOpacity(1 - easeInOut((now - fade->second.start) / fade->second.duration));
            drawPicture(painter, fade->second.from, rect, tileRadius, Qt::black);
            painter.setOpacity(1);
        }
    }
    painter.restore();
}

void CollageWallView::drawHoverControls(QPainter& painter, const ImageItem& item, const QRectF& rect)
{
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // Chevrons: a click on either half steps the tile.
    const double badge = 28;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 115));
    const QRectF left(rect.left() + 8, rect.center().y() - badge / 2, badge, badge);
    const QRectF right(rect.right() - 8 - badge, rect.center().y() - badge / 2, badge, badge);
    painter.drawEllipse(left);
    painter.drawEllipse(right);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF{left.center() + QPointF(3, -6), left.center() + QPointF(-3, 0), left.center() + QPointF(3, 6)});
    painter.drawPolyline(QPolygonF{right.center() + QPointF(-3, -6), right.center() + QPointF(3, 0), right.center() + QPointF(-3, 6)});
    // The open button at the top right.
    const QRectF open = openButtonRect(rect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawEllipse(open);
    painter.setPen(QPen(Qt::white, 1.6));
    painter.drawLine(open.center() + QPointF(-5, 5), open.center() + QPointF(5, -5));
    // The file name along the bottom, as plain text.
    QFont caption = font();
    caption.setPointSizeF(10);
    painter.setFont(caption);
    const QFontMetricsF metrics(caption);
    const QRectF bar(rect.left(), rect.bottom() - metrics.height() - 12, rect.width(), metrics.height() + 12);
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 166));
    painter.fillRect(bar, shade);
    painter.setPen(Qt::white);
    const QString name = QString::fromStdString(item.displayText(m_fileNameFormat));
    painter.drawText(bar.adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(name, Qt::ElideMiddle, bar.width() - 16));
    // Up to four tag chips and a count of the rest.
    const std::vector<Tag> tags = TagManager::shared().tagsForImage(item.url.string());
    double x = rect.left() + 8;
    const double chipHeight = metrics.height() + 6;
    for (std::size_t index = 0; index < tags.size() && index < 4; ++index) {
        const QString text = QString::fromStdString(tags[index].name);
        const double chipWidth = 7 + 7 + 4 + metrics.horizontalAdvance(text) + 7;
        const QRectF chip(x, rect.top() + 8, chipWidth, chipHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawRoundedRect(chip, chipHeight / 2, chipHeight / 2);
        painter.setBrush(colorFromHex(tags[index].color).value_or(Qt::red));
        painter.drawEllipse(QRectF(chip.left() + 7, chip.center().y() - 3.5, 7, 7));
        painter.setPen(Qt::white);
        painter.drawText(chip.adjusted(18, 0, -7, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += chipWidth + 4;
    }
    if (tags.size() > 4) {
        const QString more = QStringLiteral("+%1").arg(tags.size() - 4);
        const QRectF chip(x, rect.top() + 8, metrics.horizontalAdvance(more) + 12, chipHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawRoundedRect(chip, chipHeight / 2, chipHeight / 2);
        painter.setPen(Qt::white);
        painter.drawText(chip, Qt::AlignCenter, more);
    }
    painter.restore();
}

// ---- Pointer ----------------------------------------------------------------------------------

std::optional<CollagePlacedTile> CollageWallView::tileAt(QPointF point) const
{
    const CollageWallLayout layout = layoutCollageWall(*m_wall, size(), m_wall->now());
    for (auto tile = layout.tiles.rbegin(); tile != layout.tiles.rend(); ++tile) {
        QTransform toCard;
        toCard.translate(tile->rect.center().x(), tile->rect.center().y());
        toCard.rotate(tile->rotation);
        const QPointF local = toCard.inverted().map(point);
        if (QRectF(-tile->rect.width() / 2, -tile->rect.height() / 2, tile->rect.width(), tile->rect.height()).contains(local))
            return *tile;
    }
    for (const CollageFlowLine& line : layout.lines) {
        if (!line.frame.contains(point))
            continue;
        double along = (line.horizontal ? point.x() - line.frame.left() : point.y() - line.frame.top()) + line.phase;
        along = std::fmod(along, line.period);
        for (const CollagePlacedTile& tile : line.tiles) {
            const double start = line.horizontal ? tile.rect.left() : tile.rect.top();
            const double length = line.horizontal ? tile.rect.width() : tile.rect.height();
            if (along >= start && along < start + length) {
                CollagePlacedTile hit = tile;
                const double shift = line.horizontal ? point.x() - (line.frame.left() + along - start)
                                                     : point.y() - (line.frame.top() + along - start);
                hit.rect = line.horizontal ? QRectF(shift, line.frame.top(), length, line.frame.height())
                                           : QRectF(line.frame.left(), shift, line.frame.width(), length);
                return hit;
            }
        }
    }
    return std::nullopt;
}

void CollageWallView::mouseMoveEvent(QMouseEvent* event)
{
    // The slideshow view reports pointer activity to the wall, at most every 0.2 s.
    if (!takesPointer())
        return;
    const auto tile = tileAt(event->position());
    const std::optional<int> slot = tile && tile->slot >= 0 ? std::optional<int>(tile->slot) : std::nullopt;
    if (slot && m_hadGenuinePointerMove && m_hadGenuinePointerMove(0.2)) {
        m_hoverSlot = slot;
        m_hoverShownAt = m_wall->now();
        QTimer::singleShot(static_cast<int>(idleHideAfter * 1000) + 10, this, [this] { update(); });
    } else if (!slot) {
        m_hoverSlot.reset();
    }
    update();
}

void CollageWallView::leaveEvent(QEvent* event)
{
    m_hoverSlot.reset();
    update();
    QWidget::leaveEvent(event);
}

void CollageWallView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!takesPointer() || event->button() != Qt::LeftButton)
        return;
    const auto tile = tileAt(event->position());
    if (!tile)
        return;
    // The open button of the hover controls opens the photo at once.
    if (tile->slot >= 0 && hoverControlsShown(tile->slot) && openButtonRect(tile->rect).contains(event->position())) {
        m_clickTimer.stop();
        m_pendingClick.reset();
        if (m_onDrillIn)
            m_onDrillIn(m_wall->slotItems()[static_cast<std::size_t>(tile->slot)]);
        return;
    }
    // A double click opens the photo and must not also step the tile: wait until it cannot come.
    m_pendingClick = PendingClick{*tile, event->position()};
    m_clickTimer.start(QApplication::doubleClickInterval());
}

void CollageWallView::applyClick()
{
    if (!m_pendingClick)
        return;
    const PendingClick click = *m_pendingClick;
    m_pendingClick.reset();
    if (click.tile.drop >= 0) {
        const auto& drops = m_wall->drops();
        if (click.tile.drop < static_cast<int>(drops.size()))
            m_wall->raiseDrop(drops[static_cast<std::size_t>(click.tile.drop)].id);
        return;
    }
    // A click on the middle line steps forward; a position that is not a number steps back.
    m_wall->navigateTile(click.tile.slot, click.point.x() >= click.tile.rect.center().x());
}

void CollageWallView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!takesPointer())
        return;
    const auto tile = tileAt(event->position());
    if (!tile)
        return;
    m_clickTimer.stop();
    m_pendingClick.reset();
    const ImageItem item = tile->drop >= 0 ? m_wall->drops()[static_cast<std::size_t>(tile->drop)].item
                                           : m_wall->slotItems()[static_cast<std::size_t>(tile->slot)];
    if (m_onDrillIn)
        m_onDrillIn(item);
}

void CollageWallView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!takesPointer() || !m_contextMenu)
        return;
    const auto tile = tileAt(event->pos());
    if (!tile)
        return;
    const ImageItem item = tile->drop >= 0 ? m_wall->drops()[static_cast<std::size_t>(tile->drop)].item
                                           : m_wall->slotItems()[static_cast<std::size_t>(tile->slot)];
    // A host without items of its own gives no menu, and then none opens.
    const std::unique_ptr<QObject> accessory = m_contextMenu(item);
    if (auto* menu = qobject_cast<QMenu*>(accessory.get()))
        menu->exec(event->globalPos());
}

bool CollageWallView::eventFilter(QObject* watched, QEvent* event)
{
    // Any menu of the program that is open holds the wall.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QMenu*>(watched)) {
        if (event->type() == QEvent::Show) {
            m_wall->menuBeganTracking(watched);
            if (m_watchedMenus.insert(watched).second)
                connect(watched, &QObject::destroyed, this, [this, watched] {
                    m_watchedMenus.erase(watched);
                    m_wall->menuEndedTracking(watched);
                });
        } else {
            m_wall->menuEndedTracking(watched);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace engine
