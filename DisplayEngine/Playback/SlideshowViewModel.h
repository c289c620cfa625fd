#pragma once

#include "DisplayEngine/Core/CollageSlideshowSettings.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/CollageWallState.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/PowerManagement.h"
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "DisplayEngine/Core/Tag.h"
#include "DisplayEngine/Core/TransitionTypes.h"
#include "DisplayEngine/Core/VideoPreviewMode.h"
#include "DisplayEngine/Core/SlideshowDisplayMode.h"
#include "DisplayEngine/Playback/PhotoClaims.h"
#include "DisplayEngine/Playback/PlaybackServices.h"
#include "DisplayEngine/Playback/SlideshowZoom.h"
#include "DisplayEngine/Playback/AnimationRecord.h"
#include "DisplayEngine/Playback/SlideshowAnalytics.h"
#include "DisplayEngine/Playback/SlideshowRouting.h"
#include "DisplayEngine/Playback/SlideshowTransition.h"
#include "DisplayEngine/Playback/TransitionMotion.h"
#include "Platform/Clock.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUuid>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Whether an advance came from the slide timer or from a command.
enum class Advance { manual, automatic };

// The model of one slideshow window: its item list and order, the item on screen, the slide
// timer, zoom and the bookkeeping of one run. The two image layers through which one item
// gives way to the next and the Ken Burns drift are a `SlideshowTransition`; the figures the
// analytics events report are a `SlideshowAnalytics`. Lives on the main thread.
//
// Published values announce every change through `changed`, the layers' and the drift's
// through `transitionChanged`. Values that animate carry an
// animation record (start on the engine's clock, duration, curve) beside their end value;
// a value written without animation has no record, and the view shows it at once.
class SlideshowViewModel final : public QObject, private SlideshowTransition::Host {
    Q_OBJECT
public:
    enum class Field {
        isActive,
        isFullScreen,
        currentIndex,
        imageUpdateTrigger,
        isPaused,
        displayMode,
        collageLayout,
        flowOrientation,
        collageFlowColumns,
        canReturnToCollage,
        collagePoolGeneration,
        sortMode,
        images,
        slideDuration,
        settings,
        showControls,
        zoomLevel,
        zoomOffset,
        currentImageRealFilename,
        videoPreviewSettings,
    };
    Q_ENUM(Field)

    static constexpr double minimumSlideDuration = 1.0;
    static constexpr double maximumSlideDuration = 60.0;
    static constexpr double defaultSlideDuration = 5.0;
    static constexpr double maximumZoomLevel = SlideshowZoom::maximumLevel;
    static constexpr double zoomStep = SlideshowZoom::step;

    // Starts from `settings` and the walls' `collageSettings` as they are now; whoever makes it
    // reads them (the manager, once per start).
    SlideshowViewModel(const QUuid& id, PlaybackServices services, SlideshowSettings settings,
                       const CollageSlideshowSettings& collageSettings);
    ~SlideshowViewModel() override;

    // ---- Identity and links
    const QUuid& id() const { return m_id; }
    // The manager that routes this slideshow's ticks, steps and claims. Without one the
    // slideshow steps on its own and claims nothing.
    SlideshowRouting* manager() const;
    void setManager(SlideshowRouting* manager);

    // ---- Playback state
    bool isActive() const { return m_isActive; }
    bool isFullScreen() const { return m_isFullScreen; }
    void setFullScreen(bool value);
    int currentIndex() const { return m_currentIndex; }
    const QUuid& imageUpdateTrigger() const { return m_imageUpdateTrigger; }
    bool isPaused() const { return m_isPaused; }
    // Plain assignment of the flag; `setPaused` also stops or starts the timer.
    void assignPaused(bool value);
    SlideshowDisplayMode displayMode() const { return m_displayMode; }
    CollageLayout collageLayout() const { return m_collageLayout; }
    FlowOrientation flowOrientation() const { return m_flowOrientation; }
    void setFlowOrientation(FlowOrientation value);
    int collageFlowColumns() const { return m_collageFlowColumns; }
    void setCollageFlowColumns(int value);
    const std::optional<CollageWallState>& collageWallSnapshot() const { return m_collageWallSnapshot; }
    void setCollageWallSnapshot(std::optional<CollageWallState> snapshot) { m_collageWallSnapshot = std::move(snapshot); }
    bool canReturnToCollage() const { return m_canReturnToCollage; }
    int collagePoolGeneration() const { return m_collagePoolGeneration; }
    SortMode sortMode() const { return m_sortMode; }
    // Re-sorts, keeping the current item, when the mode changes and there are items.
    void setSortMode(SortMode mode);
    const std::vector<ImageItem>& images() const { return m_images; }
    double slideDuration() const { return m_slideDuration; }
    const SlideshowSettings& settings() const { return m_settings; }
    // Saves unless transient, then copies the (bounded) default duration into the slide duration.
    void setSettings(SlideshowSettings settings);
    bool useTransientSettings() const { return m_useTransientSettings; }
    void setUseTransientSettings(bool value) { m_useTransientSettings = value; }
    bool showControls() const { return m_showControls; }

    // ---- Image layers and transitions
    const std::optional<ImageItem>& primaryImage() const { return m_transition.primaryImage(); }
    const std::optional<ImageItem>& secondaryImage() const { return m_transition.secondaryImage(); }
    double primaryOpacity() const { return m_transition.primaryOpacity(); }
    double secondaryOpacity() const { return m_transition.secondaryOpacity(); }
    bool isTransitioning() const { return m_transition.isTransitioning(); }
    bool isPrimaryLayerActive() const { return m_transition.isPrimaryLayerActive(); }
    double transitionProgress() const { return m_transition.transitionProgress(); }
    const std::optional<AnimationRecord>& transitionProgressAnimation() const
    {
        return m_transition.transitionProgressAnimation();
    }
    TransitionStyle activeTransitionStyle() const { return m_transition.activeTransitionStyle(); }
    TransitionDirection transitionDirection() const { return m_transition.transitionDirection(); }
    double kenBurnsProgress() const { return m_transition.kenBurnsProgress(); }
    const std::optional<AnimationRecord>& kenBurnsProgressAnimation() const { return m_transition.kenBurnsProgressAnimation(); }
    QSizeF kenBurnsVector() const { return m_transition.kenBurnsVector(); }
    QSizeF outgoingKenBurnsVector() const { return m_transition.outgoingKenBurnsVector(); }
    double outgoingKenBurnsAmount() const { return m_transition.outgoingKenBurnsAmount(); }
    std::optional<platform::MonotonicTime> kenBurnsStart() const { return m_transition.kenBurnsStart(); }
    int transitionGeneration() const { return m_transition.transitionGeneration(); }
    std::optional<TransitionStyle> transitionStyleBeforeToggleOff() const { return m_transitionStyleBeforeToggleOff; }
    bool hasTransitionTask() const { return m_transition.hasTransitionTask(); }
    // The current motion, from the end values.
    TransitionMotion transitionMotion() const { return m_transition.transitionMotion(); }
    // The motion the view draws at `now`: progress and drift interpolated along their records.
    TransitionMotion transitionMotionAt(platform::MonotonicTime now) const { return m_transition.transitionMotionAt(now); }

    // ---- Interaction and zoom
    bool pausedForContextMenu() const { return m_pausedForContextMenu; }
    void setPausedForContextMenu(bool value) { m_pausedForContextMenu = value; }
    double zoomLevel() const { return m_zoom.level; }
    void setZoomLevel(double value);
    QSizeF zoomOffset() const { return m_zoom.offset; }
    void setZoomOffset(QSizeF value);
    // 1 when zooming out is stopped at 1x, else 0.25.
    double minimumZoomLevel() const;
    // The settings' smart zoom factor, kept within the zoom limits.
    double smartZoomLevel() const;

    // ---- Selection of the current run
    const std::optional<Tag>& currentSlideshowTag() const { return m_currentSlideshowTag; }
    bool isFolderSubselection() const { return m_isFolderSubselection; }
    const std::vector<ImageItem>& originalMainSelection() const { return m_originalMainSelection; }
    const std::vector<ImageItem>& originalMainFolder() const { return m_originalMainFolder; }
    std::optional<SortMode> originalSortMode() const { return m_originalSortMode; }
    std::optional<platform::TimePoint> slideshowStartTime() const { return m_analytics.startTime(); }
    int imagesViewedInSession() const { return m_analytics.imagesViewed(); }
    const std::unordered_map<QUuid, std::int64_t, UuidHash>& tagCollectionIndices() const { return m_tagCollectionIndices; }

    // ---- File names, timers and resources
    const std::map<std::string, std::string>& realFilenameCache() const { return m_realFilenameCache; }
    const std::optional<std::string>& currentImageRealFilename() const { return m_currentImageRealFilename; }
    bool hasSlideTimer() const { return m_timer != nullptr; }
    // When the slide timer fires next, and the place of its start among every slideshow's, which
    // orders two timers due at once as they fire; none while no slide timer runs.
    struct SlideTick {
        platform::MonotonicTime due;
        std::uint64_t startedAs = 0;
        auto operator<=>(const SlideTick&) const = default;
    };
    std::optional<SlideTick> nextSlideTick() const;
    bool hasControlHideTimer() const { return m_controlHideTimer && m_controlHideTimer->isActive(); }
    const PowerManagement& powerManagement() const { return m_powerManagement; }

    // ---- Current item
    const ImageItem* currentItem() const;
    bool currentItemIsAnimated() const;
    AnimationType currentAnimationType() const;
    bool currentItemIsVideo() const;
    std::optional<std::filesystem::path> currentVideoURL() const;
    // How video items preview, read afresh from the stored preferences; a change there is
    // published as `videoPreviewSettings`. No mode for stored text that names none (the
    // still poster is shown).
    std::optional<VideoPreviewMode> videoPreviewMode() const;
    double videoPreviewLoopSeconds() const;
    // The photo of an item decoded from its file at full size, upright and in sRGB; a null
    // image for an index outside the list or a file that is no readable image.
    QImage image(int index) const;

    // ---- Start, end and session
    struct StartRequest {
        std::vector<ImageItem> images;
        std::vector<ImageItem> folderImages;
        std::optional<ImageItem> startItem;
        std::optional<SortMode> sortMode;
        bool startPaused = false;
        std::optional<Tag> tag;
        bool isFolderSubselection = false;
        std::vector<ImageItem> originalMainSelection;
        std::vector<ImageItem> originalMainFolder;
        std::optional<SortMode> originalSortMode;
    };
    void loadAndStart(StartRequest request);
    // `completed` when the user ended the slideshow from its screen.
    enum class Ending { closed, completed };
    void endSession(Ending ending);
    void removeCurrentItem();
    // Leaves every item of a file that proved not to decode out of the run; when one of them
    // was on screen, the item after it shows in its place. The last item of a run stays. Runs
    // for every file a kiosk host notes as undecodable, whose items a new run leaves out too.
    void leaveOut(const std::filesystem::path& file);
    // Takes every item with this id out of the list, the others keeping their order (a tile's
    // context menu).
    void removeItems(const QUuid& id);

    // ---- Navigation, order and slide timer
    void next(Advance advance);
    void previous();
    // The index one step from `start` in the list as it stands, wrapping only when looping.
    int stepIndex(int start, TransitionDirection direction) const;
    // The indices the next `steps` forward steps are expected to show, where the screens avoid
    // each other's photos judged from the photos they hold now (see upcomingIndices).
    std::vector<int> upcomingIndices(int steps) const;
    void jumpToIndex(int index);
    QString positionText() const;
    std::vector<ImageItem> sortedImages(std::vector<ImageItem> items) const;
    void resortKeepingCurrent();
    void reshuffleKeepingCurrent();
    void reshuffleAndRestart();
    void cycleSortMode();
    void togglePause();
    void setPaused(bool paused);
    void startSlideTimer();
    void restartTimerIfNeeded();
    void increaseInterval();
    void decreaseInterval();
    void setDisplayMode(SlideshowDisplayMode mode);
    void setCollageLayout(CollageLayout layout);
    void showItemFromCollage(const QUuid& itemId);
    // Sent on `collageWallSteps` in collage mode only.
    void sendCollageWallStep(CollageWallStep step);

    // ---- Transitions and Ken Burns
    void show(const ImageItem& item, TransitionDirection direction);
    void showImmediately(const ImageItem& item, std::optional<TransitionStyle> style = std::nullopt);
    void startKenBurns(TransitionStyle style);
    void captureOutgoingKenBurns();
    void resetKenBurns();
    void toggleCrossFade();
    void setTransitionStyle(TransitionStyle style);

    // ---- Viewer adjustments and display sleep
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void cycleImageScaling();
    void toggleFullScreen();
    void revealControls();
    void restartControlHideTimerIfVisible();
    void restartControlHideTimer();
    void acquireDisplaySleepAssertion();
    QString displayName(const ImageItem& item) const;
    void resolveRealFilename(const ImageItem& item);

signals:
    // A published value changed (its new value is in place).
    void changed(engine::SlideshowViewModel::Field field);
    // A value of the image layers or the drift changed, passed on from the transition.
    void transitionChanged(engine::TransitionField field);
    // The pass-through stream of whole-wall steps the collage wall listens to.
    void collageWallSteps(engine::CollageWallStep step);

private:
    template <typename T>
    void publish(T& member, T value, Field field);
    void setCurrentIndex(int index);
    void setImages(std::vector<ImageItem> images);
    void renewImageUpdateTrigger();
    void settingsDidChange();
    void saveSettingsUnlessTransient();
    void resetZoomAfterAdvance();
    // Moves in `direction` past photos other screens show, releasing the photo left;
    // answers whether the index changed.
    bool stepAvoidingDuplicates(TransitionDirection direction);
    // The next index in `direction` that this slideshow could claim, claimed; the plain step
    // without a manager that avoids duplicates, or when every other photo is on some screen.
    int nextIndexAvoidingDuplicates(int start, TransitionDirection direction);
    void finishAdvance(TransitionDirection direction);
    void releaseDisplaySleepAssertion();
    SlideshowTransition::Timing transitionTiming() const override;
    void announce(TransitionField field) override;
    platform::TimePoint now() const;
    platform::MonotonicTime monotonicNow() const;

    PlaybackServices m_services;
    const QUuid m_id;
    QPointer<SlideshowRouting> m_manager;
    PhotoClaims m_claims{m_manager, m_id};

    bool m_isActive = false;
    bool m_isFullScreen = false;
    int m_currentIndex = 0;
    QUuid m_imageUpdateTrigger = QUuid::createUuid();
    bool m_isPaused = false;
    SlideshowDisplayMode m_displayMode = SlideshowDisplayMode::standard;
    CollageLayout m_collageLayout = CollageLayout::flow;
    FlowOrientation m_flowOrientation = FlowOrientation::vertical;
    int m_collageFlowColumns = 0;
    std::optional<CollageWallState> m_collageWallSnapshot;
    bool m_canReturnToCollage = false;
    int m_collagePoolGeneration = 0;
    SortMode m_sortMode = SortMode::random;
    std::vector<ImageItem> m_images;
    double m_slideDuration = defaultSlideDuration;
    SlideshowSettings m_settings;
    bool m_useTransientSettings = false;
    bool m_showControls = true;

    SlideshowTransition m_transition;
    std::optional<TransitionStyle> m_transitionStyleBeforeToggleOff;

    bool m_pausedForContextMenu = false;
    SlideshowZoom m_zoom;

    std::optional<Tag> m_currentSlideshowTag;
    bool m_isFolderSubselection = false;
    std::vector<ImageItem> m_originalMainSelection;
    std::vector<ImageItem> m_originalMainFolder;
    std::optional<SortMode> m_originalSortMode;
    SlideshowAnalytics m_analytics;
    std::unordered_map<QUuid, std::int64_t, UuidHash> m_tagCollectionIndices;

    std::map<std::string, std::string> m_realFilenameCache;
    std::optional<std::string> m_currentImageRealFilename;
    // Timers are held here so that none can fire after the view model is gone.
    std::unique_ptr<platform::Timer> m_timer;
    platform::MonotonicTime m_timerStartedAt{};
    std::uint64_t m_timerStartedAs = 0;
    std::unique_ptr<platform::Timer> m_controlHideTimer;
    PowerManagement m_powerManagement;
    platform::NotificationCenter::Observation m_videoPreviewSettings;
};

} // namespace engine
