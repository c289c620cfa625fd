#pragma once

#include "DisplayEngine/Collage/CollageWall.h"
#include "DisplayEngine/Collage/CollageWallLayout.h"
#include "DisplayEngine/Collage/Views/CollageTableCanvas.h"
#include "DisplayEngine/Collage/Views/CollageWallPainter.h"
#include "DisplayEngine/Collage/Views/CollageWallsShown.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

class CollageHeartbeats;
class CollageImageLoader;
class FramesAtDrawnSize;
class HostShell;
class TagManager;
class UndecodableMedia;
struct CollageAnimationFrames;
class SlideshowViewModel;

// Shows one collage wall: owns its heartbeat and its frame timer (at most 30 frames a second,
// running only while the flow scroll runs or a change animates), loads the pictures through the
// shared loader at the size each tile shows, fades a tile's old photo into its new one, and
// leaves where everything goes on screen to the painter of the wall's layout. Every tile's
// picture is decoded at the very pixels it shows, so a scrolling flow line only moves its tiles.
// Outside kiosk mode the tiles take clicks, show their hover controls and open their context
// menus; in kiosk mode the wall takes no pointer input at all.
class CollageWallView final : public QWidget, private CollageWallPainter::Host, private CollageWallsShown::Wall {
    Q_OBJECT
public:
    // Whether the tiles take the pointer: not in kiosk mode, as the host answered when the
    // window opened.
    enum class PointerInput { taken, ignored };

    // What the view uses besides its wall; everything referred to outlives the view.
    struct Services {
        CollageImageLoader& loader;
        TagManager& tags;
        UndecodableMedia& undecodable;
        // Where the display filter's changes are announced.
        platform::NotificationCenter& notifications;
        // The program's preferences, where the display filter is kept; read again at each change.
        std::shared_ptr<platform::KeyValueStore> store;
        // What gives a cloud photo's bytes.
        std::shared_ptr<HostShell> host;
        PointerInput pointerInput;
        // The heartbeats of the walls shown with this one, kept apart.
        CollageHeartbeats& heartbeats;
        // The walls of the process, whose changes this one leaves its own preparing to.
        CollageWallsShown& wallsShown;
        // What a wall made for a view model draws its tiles' and drifts' chances from.
        UniformRandom random;
        // The application whose events the wall watches for its open menus; none: it watches none.
        QObject* events = nullptr;
    };

    CollageWallView(std::unique_ptr<CollageWall> wall, Services services, QWidget* parent = nullptr);
    ~CollageWallView() override;

    // A wall bound to a slideshow's view model: its items, layout, pause flag, saved wall, flow
    // column count and wall steps; opening a photo shows it as a full slideshow. The settings
    // store and the scheduler the wall runs on outlive it.
    static std::unique_ptr<CollageWallView> forViewModel(SlideshowViewModel& viewModel, CollageCoordinator* coordinator,
                                                         CollageRole role, CollageSlideshowSettingsStore& settings,
                                                         platform::Scheduler& scheduler, Services services,
                                                         QWidget* parent = nullptr);

    CollageWall& wall() override { return *m_wall; }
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
    bool isFrameTimerRunning() const { return m_frameTimer.isActive() || m_wallsShown.frameInterval(*this); }
    // Milliseconds from one tick of the frame clock to the next.
    int frameTimerInterval() const { return m_wallsShown.frameInterval(*this).value_or(m_frameTimer.interval()); }
    // Animated tiles on the wall that have their frames (tests).
    std::size_t playingAnimations() const;
    // Pictures still coming for the tiles of the wall (tests and benchmarks).
    std::size_t pendingPictures() const;
    // The Memory Table's landed cards in one picture (tests and benchmarks).
    const CollageTableCanvas& tableCanvas() const;
    // The Memory Table's cards drawn on their own, beside its picture, in the last frame (tests and
    // benchmarks).
    std::size_t cardsDrawnLastFrame() const { return m_painter->cardsDrawnLastFrame(); }
    // The Memory Table's cards' faces made so far (tests, benchmarks).
    std::size_t cardFacesMade() const { return m_painter->cardFacesMade(); }
    // How many of those were made on the painting thread rather than a worker (tests).
    std::size_t cardFacesMadeOnPaintingThread() const { return m_painter->cardFacesMadeOnPaintingThread(); }
    // The Memory Table's cards' faces turned into pictures of their own so far (tests).
    std::size_t cardTurnsMade() const { return m_painter->cardTurnsMade(); }
    // How many of those turns took memory that was not touched ahead (tests).
    std::size_t cardTurnsIntoFreshMemory() const { return m_painter->cardTurnsIntoFreshMemory(); }
    // Where the next frame differs from the one shown: what the frame clock moves as it is and
    // repaints. The painter counts its moves as made: whoever takes it makes them (benchmarks).
    CollageWallPainter::Frame nextFrame();
    // The Memory Table's cards whose landing time or face this view keeps (tests).
    std::size_t rememberedCards() const;
    // Whether a change of this wall is on screen: its frame clock runs at every tick.
    bool changing() const override;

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
    bool event(QEvent* event) override;

private:
    enum class PictureState { loading, ready, failed };
    struct Picture {
        PictureState state = PictureState::loading;
        QImage image; // as decoded, shared with the loader's cache
        double aspect = 0;
        // An animated GIF or WebP plays its own frames, fitted inside the tile.
        std::shared_ptr<const CollageAnimationFrames> animation;
        std::vector<QImage> frames; // the animation's, through the display filter
        // Its frames made at the pixels they are drawn at.
        std::shared_ptr<FramesAtDrawnSize> drawn;
        double startedAt = 0;
    };

    Picture& picture(const ImageItem& item, QSize box, bool ahead = false);
    // The picture a card or tile of this size draws.
    Picture& pictureToDraw(const ImageItem& item, QSizeF size);
    // The rounded corners of that radius in that colour, made once.
    const QImage& corners(double radius, const QColor& outside, double devicePixelRatio);
    void drawCorners(QPainter& painter, const QRectF& rect, double radius, const QColor& corner);
    // A tile's hover controls as they stand at a time: shown or hidden, and the opacity they
    // fade from since they last changed.
    struct ControlsFade {
        bool shown = false;
        double from = 0;
        double changedAt = 0;
    };
    ControlsFade controlsFade(int slot, double now) const;
    double controlsOpacity(int slot, double now) const;
    bool hoverControlsShown(int slot) const;
    void setControlsShown(int slot, bool shown, double now);
    // Takes the idle hide of the tile the pointer showed controls on into its fade.
    void settleControls(double now);
    void hideControls();

    // What the layout's painter draws with.
    QSize wallSize() const override { return size(); }
    void drawPicture(QPainter& painter, const ImageItem& item, const QRectF& rect, double radius,
                     const QColor& corner) override;
    void drawTile(QPainter& painter, const CollagePlacedTile& tile, const QRectF& rect, double now) override;
    const CollageTileFade* fadeOf(int slot) const override;
    void drawTileControls(QPainter& painter, int slot, const QRectF& rect, double now) override;
    std::optional<ShownPicture> shownPicture(const ImageItem& item, QSizeF size) override;
    void drawPictureFrame(QPainter& painter, const ImageItem& item, const QRectF& rect, double radius,
                          const QColor& corner) override;
    void prefetch(const ImageItem& item, QSizeF size) override;
    bool tileSettled(int slot, QSizeF size) override;
    void animateUntil(double time) override { m_animationEnd = std::max(m_animationEnd, time); }
    void offPaintingThread(std::function<void()> work, std::function<void()> then) override;

    void wallChanged(const CollageWallChange& change);
    // Lets the painter make ahead what a coming change draws, once no other wall of the process is
    // in the middle of a change: the one painting thread draws every wall's frames, and a frame
    // due behind that work would miss its tick. Waits a second and a half at most: walls dropping
    // cards in rhythms of their own change one after another for longer than half a second, and
    // the shortest pace still leaves the card made well before it is dealt.
    void prepareWhenOthersRest();
    // Asks for the next frame where it differs from the one shown; `atTick`: at the walls' shared
    // clock's tick.
    void requestFrame(bool atTick = false);
    void updateFrameTimer();
    // Takes the wall's frames off the walls' shared clock.
    void leaveSharedClock();
    void frameDue() override;
    double framePixels() const override;
    bool takesPointer() const;
    std::optional<CollagePlacedTile> tileAt(QPointF point) const;
    void forgetUnusedPictures();
    void requestAnimation(const ImageItem& item, QSize box, const std::string& key);
    // The frame the animation is at, fitted inside `rect`; over black bars unless `onBlack`.
    void drawAnimation(QPainter& painter, Picture& shown, const QRectF& rect, bool onBlack = false);
    std::size_t frameIndex(const Picture& shown) const;
    void applyClick();

    std::unique_ptr<CollageWall> m_wall;
    CollageImageLoader& m_loader;
    TagManager& m_tags;
    UndecodableMedia& m_undecodable;
    std::shared_ptr<HostShell> m_host;
    PointerInput m_pointerInput;
    CollageHeartbeats& m_heartbeats;
    CollageWallsShown& m_wallsShown;
    std::function<void(const ImageItem&)> m_onDrillIn;
    std::function<std::unique_ptr<QObject>(const ImageItem&)> m_contextMenu;
    std::function<bool(double)> m_hadGenuinePointerMove;
    FileDisplayFormat m_fileNameFormat = FileDisplayFormat::filenameOnly;
    ImageFilter m_imageFilter = ImageFilter::none;
    std::unique_ptr<platform::Timer> m_heartbeat; // while shown
    QTimer m_frameTimer;
    std::map<std::string, Picture> m_pictures;
    bool m_prefetchDue = true; // the wall changed since its scrolling lines' pictures were asked for
    std::map<int, CollageTileFade> m_fades; // slot -> the photo fading out
    std::vector<ImageItem> m_lastSlots;
    double m_animationEnd = 0;
    double m_lastFrameAt = -1; // when the frame clock last asked for a frame that differs
    bool m_frameAsked = false; // a frame was asked for between the shared clock's ticks
    std::unique_ptr<CollageWallPainter> m_painter; // chosen for the wall's layout
    std::map<std::pair<int, QRgb>, QImage> m_corners; // rounded corners by radius in pixels and colour
    std::optional<int> m_hoverSlot; // the tile a real pointer movement showed controls on last
    double m_hoverShownAt = -1;
    std::map<int, ControlsFade> m_controlsFades; // by slot
    QTimer m_hoverHideTimer;
    QPointer<QObject> m_events; // whose events it watches for its menus
    struct PendingClick {
        CollagePlacedTile tile;
        QPointF point;
    };
    std::optional<PendingClick> m_pendingClick;
    QTimer m_clickTimer;
    QTimer m_prepareTimer; // while the painter's preparation waits for other walls
    int m_prepareWaits = 0;
    std::set<QObject*> m_watchedMenus;
    platform::NotificationCenter::Observation m_filterObservation;
};

} // namespace engine
