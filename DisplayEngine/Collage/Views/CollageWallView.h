#pragma once

#include "DisplayEngine/Collage/CollageWall.h"
#include "DisplayEngine/Collage/CollageWallLayout.h"
#include "DisplayEngine/Collage/Views/CollageTableCanvas.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "Platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

class CollageImageLoader;
struct CollageAnimationFrames;
class SlideshowViewModel;

// Shows one collage wall: owns its heartbeat and its frame timer (at most 30 frames a second,
// running only while the flow scroll runs or a change animates), loads the pictures through the
// shared loader at the size each tile shows and paints. Every tile's picture is decoded at the
// very pixels it shows, so a scrolling flow line only moves its tiles. Outside kiosk mode the
// tiles take clicks, show their hover controls and open their context menus; in kiosk mode the
// wall takes no pointer input at all.
class CollageWallView final : public QWidget {
    Q_OBJECT
public:
    CollageWallView(std::unique_ptr<CollageWall> wall, CollageImageLoader& loader, QWidget* parent = nullptr);
    ~CollageWallView() override;

    // A wall bound to a slideshow's view model: its items, layout, pause flag, saved wall, flow
    // column count and wall steps; opening a photo shows it as a full slideshow. The settings
    // store outlives the wall.
    static std::unique_ptr<CollageWallView> forViewModel(SlideshowViewModel& viewModel, CollageCoordinator* coordinator,
                                                         CollageRole role, CollageSlideshowSettingsStore& settings,
                                                         QWidget* parent = nullptr);

    CollageWall& wall() { return *m_wall; }
    void setOnDrillIn(std::function<void(const ImageItem&)> onDrillIn) { m_onDrillIn = std::move(onDrillIn); }
    // The menu a tile or card opens for its photo outside kiosk mode; nothing opens none.
    void setContextMenu(std::function<std::unique_ptr<QObject>(const ImageItem&)> contextMenu)
    {
        m_contextMenu = std::move(contextMenu);
    }
    void setFileNameFormat(FileDisplayFormat format) { m_fileNameFormat = format; }
    // The colour treatment of every picture. The wall follows the stored display filter on its
    // own, as every item view does; this sets it directly.
    void setImageFilter(ImageFilter filter);
    ImageFilter imageFilter() const { return m_imageFilter; }
    // The manager's answers for this wall, given again whenever they may have changed.
    void setRole(CollageRole role) { m_wall->setRole(role); }
    void setOrientationOverride(std::optional<FlowOrientation> orientation)
    {
        m_wall->setOrientationOverride(orientation);
    }
    // Whether the pointer really moved within the last seconds (the screen's input monitor), so
    // that tiles scrolling under a still pointer never show their controls.
    void setGenuinePointerMoves(std::function<bool(double seconds)> query) { m_hadGenuinePointerMove = std::move(query); }
    bool isFrameTimerRunning() const { return m_frameTimer.isActive(); }
    // Animated tiles on the wall that have their frames (tests).
    std::size_t playingAnimations() const;
    // Pictures still coming for the tiles of the wall (tests and benchmarks).
    std::size_t pendingPictures() const;
    // The Memory Table's landed cards in one picture (tests and benchmarks).
    const CollageTableCanvas& tableCanvas() const { return m_table; }
    // The Memory Table's cards whose landing time or face this view keeps (tests).
    std::size_t rememberedCards() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class PictureState { loading, ready, failed };
    struct Picture {
        PictureState state = PictureState::loading;
        QImage image; // as decoded, shared with the loader's cache
        double aspect = 0;
        // An animated GIF or WebP plays its own frames, fitted inside the tile.
        std::shared_ptr<const CollageAnimationFrames> animation;
        std::vector<QImage> frames; // the animation's, through the display filter
        double startedAt = 0;
    };
    struct Fade {
        ImageItem from;
        double start = 0;
        double duration = 0;
    };

    Picture& picture(const ImageItem& item, QSize box, bool ahead = false);
    // The picture a card or tile of this size draws, outside any flow line.
    Picture& pictureToDraw(const ImageItem& item, QSizeF size);
    void prefetchLines(const CollageWallLayout& layout);
    QSize pictureBox(const CollagePlacedTile& tile, QSizeF rect) const;
    void drawPicture(QPainter& painter, const ImageItem& item, const QRectF& rect, double radius, const QColor& corner);
    void drawCorners(QPainter& painter, const QRectF& rect, double radius, const QColor& corner);
    void drawTile(QPainter& painter, const CollagePlacedTile& tile, const QRectF& rect, double now);
    void drawCard(QPainter& painter, const CollageDrop& drop, const CollagePlacedTile& tile, double now,
                  double opacity = 1);
    void drawCardFace(QPainter& painter, const ImageItem& item, const QRectF& card);
    void drawTable(QPainter& painter, const CollageWallLayout& layout, double now);
    // A card that has landed and shows its photo, as the table's picture holds it; none otherwise.
    std::optional<CollageTableCanvas::Card> landedCard(const CollagePlacedTile& tile, double now);
    void drawLine(QPainter& painter, const CollageFlowLine& line);
    // Flow tiles in the middle of a change of length, with their lines' phase.
    void blendLengths(CollageWallLayout& layout, double now);
    void drawHoverControls(QPainter& painter, const ImageItem& item, const QRectF& rect);
    bool onTableOrLeaving(const QUuid& card) const;
    bool hoverControlsShown(int slot) const;
    void wallChanged(const CollageWallChange& change);
    void updateFrameTimer();
    bool takesPointer() const;
    std::optional<CollagePlacedTile> tileAt(QPointF point) const;
    void forgetUnusedPictures();
    void requestAnimation(const ImageItem& item, QSize box, const std::string& key);
    void drawAnimation(QPainter& painter, Picture& shown, const QRectF& rect);
    void applyClick();

    std::unique_ptr<CollageWall> m_wall;
    CollageImageLoader& m_loader;
    std::function<void(const ImageItem&)> m_onDrillIn;
    std::function<std::unique_ptr<QObject>(const ImageItem&)> m_contextMenu;
    std::function<bool(double)> m_hadGenuinePointerMove;
    FileDisplayFormat m_fileNameFormat = FileDisplayFormat::filenameOnly;
    ImageFilter m_imageFilter = ImageFilter::none;
    QTimer m_heartbeat;
    QTimer m_frameTimer;
    std::map<std::string, Picture> m_pictures;
    bool m_prefetchDue = true; // the wall changed since its scrolling lines' pictures were asked for
    std::unordered_map<QUuid, double, UuidHash> m_appearedAt; // card id -> time it landed
    std::map<int, Fade> m_fades;                              // slot -> the photo fading out
    // A Memory Table card that left, fading out where it lay, over the cards that lay under it.
    struct Departure {
        CollageDrop drop;
        double start = 0;
        std::set<QUuid> below;
    };
    std::vector<Departure> m_departures;
    std::vector<CollageDrop> m_lastDrops;
    std::vector<ImageItem> m_lastSlots;
    std::vector<QRectF> m_lastTemplate;
    std::vector<QRectF> m_fromTemplate;
    double m_variantStart = 0;
    double m_variantDuration = 0;
    double m_animationEnd = 0;
    // A change of flow tile lengths, eased from what was last painted to the wall's layout.
    struct LengthMotion {
        CollageWallLayout from;
        std::map<int, double> startPhase; // each scrolling line's phase in the new layout at the start
        double start = 0;
        double duration = 0;
    };
    std::optional<LengthMotion> m_lengthMotion;
    std::optional<CollageWallLayout> m_paintedFlow;
    int m_flowGeneration = 0;
    // A Memory Table card drawn once, unturned (shadow, white print border, photo), by card id:
    // a frame only turns and places it.
    struct CardFace {
        QImage image;
        QSizeF size;
        qint64 picture = 0;
    };
    std::unordered_map<QUuid, CardFace, UuidHash> m_cardFaces;
    CollageTableCanvas m_table;
    std::map<std::pair<int, QRgb>, QImage> m_corners; // rounded corners by radius in pixels and colour
    std::optional<int> m_hoverSlot;
    double m_hoverShownAt = -1;
    bool m_menuFilterInstalled = false;
    struct PendingClick {
        CollagePlacedTile tile;
        QPointF point;
    };
    std::optional<PendingClick> m_pendingClick;
    QTimer m_clickTimer;
    std::set<QObject*> m_watchedMenus;
    platform::NotificationCenter::Observation m_filterObservation;
};

} // namespace engine
