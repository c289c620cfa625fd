#pragma once

#include "Player/PlayerCollageWall.h"
#include "Player/PlayerStage.h"
#include "Player/PlayerStyle.h"
#include "Player/PlayerVideo.h"
#include "Player/ResumeRecord.h"
#include "Player/StillLoader.h"

#include "DisplayEngine/Bundle/OpenedBundle.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/Core/PowerManagement.h"
#include "Platform/Scheduler.h"
#include "Platform/Tasks.h"

#include <QObject>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class UndecodableMedia;
}

namespace player {

// The collaborators of one show; the application gives live ones, tests fakes.
struct PlayerEngineServices {
    std::shared_ptr<PlayerStage> stage;
    std::shared_ptr<StillLoader> stills;
    std::shared_ptr<PlayerVideo> video;
    std::shared_ptr<PlayerCollageWall> collage; // none: the collage styles show as classic
    std::filesystem::path resumeDirectory;
    // Whether the bundle's folder can be read at all; none: PlayerEngine::isFolderReachable of
    // its root. A stick pulled out or failing makes every file fail at once, and that is no
    // reason to give up on the items. It reads the stick, so it runs on probes.
    std::function<bool()> bundleReachable{};
    // Where the reach is asked, one question at a time, on a thread nothing else waits on: the
    // start-up's lane.
    platform::TaskQueue* probes = nullptr;
    // Where the resume record is written, one write after another: a serial lane; none: a lane
    // of the show's own, which writes what waits before the show goes.
    platform::TaskQueue* records = nullptr;
    // Told each time an item is on the screens.
    std::function<void()> shown{};
    // Whether every wall's window covers its screen and has drawn; none: as soon as they start.
    std::function<bool()> wallsShown{};
    // What the stick has given so far to whoever else reads it, which grows while it answers,
    // however slowly; none: the bytes read by the process's threads but the main one and the
    // display's reader, and the sectors its block device has read.
    std::function<std::uint64_t()> stickProgress{};
    // Where the hold and retry timers run, and whose clock dates the resume records: the
    // start-up's scheduler.
    platform::Scheduler* scheduler = nullptr;
    // The photos the walls left out as undecodable, which a returning stick clears.
    engine::UndecodableMedia* undecodable = nullptr;
    // What keeps the display awake while the show plays, and the reason it gives.
    platform::DisplaySleepInhibitor* displaySleep = nullptr;
    std::string displaySleepReason{};
    // Where the ids of the walls' items come from: the start-up's; none given, the show's own.
    std::shared_ptr<engine::ImageItemIds> itemIds = std::make_shared<engine::ImageItemIds>();
};

// One running show of a bundle: its play order, position, pause state and style. The classic
// style shows one item on every screen at once and holds it on a timer; the collage styles
// hand the photos to the engine's walls. Unusable items leave the order for the rest of the
// run, unless the bundle's folder itself cannot be reached: then every screen holds and the
// show tries the same item again every second. Main thread only, and it never touches the
// bundle's files itself: a stick that stops answering must not stop the screens.
class PlayerEngine final : public QObject {
    Q_OBJECT

public:
    PlayerEngine(std::shared_ptr<engine::OpenedBundle> bundle, PlayerStyle style,
                 std::optional<PlayerStyle> chosenStyle, PlayerEngineServices services);
    ~PlayerEngine() override;

    // Photo interval, or a video's duration + 2 s when known; always 1 to 300 s.
    static double holdSeconds(std::optional<double> videoDurationSeconds, double intervalSeconds);
    static std::int64_t wrappedIndex(std::int64_t index, std::int64_t delta, std::int64_t count);
    // The folder and its manifest can be opened and read.
    static bool isFolderReachable(const std::filesystem::path& root);
    // While the screens hold, whether the stick is back is asked this often: one read of the
    // manifest on a probe thread, one question at a time, which a pulled stick fails at once.
    static constexpr double reachRetrySeconds = 1;
    // While a show is up, in every style, the engine looks at the stick this often and asks it
    // again whenever the last answer has come: a pulled stick fails the next question at once.
    // A question whose read has waited stickStallSeconds while the stick gave nothing to anyone
    // else means it stalled, and the screens give way to the holding screen. A stick busy with
    // photos kept the question waiting for up to 445 ms (held to 30 MB/s at its block device,
    // streaming 12 MP photos to the walls), but gave the walls' reads meanwhile, save for up to
    // 276 ms while the limit held every read back. The wait counts from the first look that sees
    // the read under way on its own thread, never while the question waits for a thread or its
    // answer for the main thread.
    static constexpr double stickLookSeconds = 0.05;
    static constexpr double stickStallSeconds = 0.4;
    // The stick's progress as stickProgress counts it by default.
    static std::uint64_t readsSoFar(std::uint64_t stickDevice);
    // What a thread of this process has had of the processors, as the kernel counts it: its
    // time on a core and waiting for one, in nanoseconds, and whether it wants one now. A
    // question whose thread had or wanted a core while it waited was held back by a busy
    // computer, not by the stick. None when the kernel does not say.
    struct ThreadTurns {
        std::uint64_t ranOrQueued = 0;
        bool runnable = false;
    };
    static std::optional<ThreadTurns> threadTurns(pid_t thread);
    // The engine's logo overlay for a bundle: its branding's overlay showing the bundle's own
    // logo file (never the path stored with the overlay); nothing without branding.
    static std::optional<engine::BrandOverlaySettings> bundleOverlaySettings(
        const std::optional<engine::OpenedBundleBranding>& branding);

    // Where a record resumes: the position of its item when the item is still in the order,
    // else its index when in range, else the start.
    std::int64_t resumePosition(const std::optional<ResumeRecord>& record) const;

    void start(const std::vector<PlayerScreen>& screens, std::int64_t position);
    void togglePause();
    void setStyle(PlayerStyle style);
    void rebuild(const std::vector<PlayerScreen>& screens);
    // Next or previous item in the classic style; in a collage style a wall step, or nothing
    // while its wall is down. Paused stays paused.
    void step(int delta);
    void advance();
    void showCurrent();
    void abandonShown();
    void closeWindows();
    // A wall's picture reached its screen (whoever draws the walls tells): the show is up.
    void wallPictureShown();
    // The exit path's part: timer, windows, walls and key catcher gone.
    void shutDown();

    std::shared_ptr<engine::BundleMediaItem> currentItem() const;
    std::vector<engine::ImageItem> collageItems() const;

    const engine::OpenedBundle& bundle() const { return *m_bundle; }
    const std::vector<std::size_t>& playOrder() const { return m_playOrder; }
    std::int64_t position() const { return m_position; }
    bool paused() const { return m_paused; }
    PlayerStyle style() const { return m_style; }
    std::optional<PlayerStyle> chosenStyle() const { return m_chosenStyle; }
    double lastScheduledHold() const { return m_lastScheduledHold; }
    bool isHoldTimerRunning() const { return m_timer && m_timer->isActive(); }
    std::size_t windowCount() const { return m_surfaces.size(); }
    bool isWallUp() const { return m_services.collage && m_services.collage->isUp(); }
    bool isKeepingDisplayAwake() const { return m_power.isPreventingSleep(); }
    bool isWaitingForBundle() const { return m_waitingForBundle; }

private:
    bool showsWall() const { return m_style != PlayerStyle::classic && m_services.collage; }
    void build();
    // Answers whether they are the windows put away, back with what they showed.
    bool makeSurfaces();
    void pump();
    void playVideo(const engine::BundleResolvedAsset& video);
    void stillLoaded(std::uint64_t generation, std::optional<QImage> image);
    void showImage(const QImage& image);
    void shown();
    bool removeCurrent();
    void videoEnded();
    void videoFailed();
    void scheduleAdvance(double seconds);
    void stopTimer();
    void pauseMedia();
    void pauseShow();
    void takeDown();
    // Between Classic and the walls, what the screens showed stays until the new style covers
    // them, so that the desktop never shows between; the windows of the style left are kept out
    // of sight meanwhile, since a new full-screen window's first picture held the main thread
    // for up to a second.
    void handOverToWalls();
    void handOverToClassic();
    void watchHandOver();
    bool isHandedOver() const;
    void finishHandOver();
    void updateDisplaySleep();
    // After a file failed: asks whether the bundle is there at all; the answer comes to pump().
    void askAfterFailure(std::optional<std::filesystem::path> failed);
    void askWhetherBundleIsThere();
    void holdForBundle();
    void retryBundle();
    // A photo of the walls would not decode: the stick may have gone with it.
    void wallPictureFailed();
    void watchStick();
    void lookAtStick();
    void writeRecord();
    QSize pictureBounds() const;
    double interval() const;

    std::shared_ptr<engine::OpenedBundle> m_bundle;
    PlayerEngineServices m_services;
    std::unique_ptr<platform::ThreadTaskQueue> m_ownRecords;
    platform::TaskQueue& m_records;
    platform::Scheduler& m_scheduler;
    engine::UndecodableMedia& m_undecodable;
    std::vector<PlayerScreen> m_screens;
    std::vector<std::unique_ptr<PlayerSurface>> m_surfaces;
    std::vector<std::size_t> m_playOrder;
    std::unique_ptr<platform::Timer> m_timer;
    std::unique_ptr<platform::Timer> m_retryTimer;
    // The classic windows while the walls show: still in front until the walls cover the screens
    // (m_restingShown), then out of sight.
    std::vector<std::unique_ptr<PlayerSurface>> m_resting;
    bool m_restingShown = false;
    // The item whose photo they show whole: back, they show it on, never read and scaled again
    // beside the first pictures of their return.
    std::optional<std::string> m_restingItem;
    // Walls that go once the classic windows cover the screens.
    bool m_wallsLeaving = false;
    std::unique_ptr<platform::Timer> m_handOver;
    int m_handOverLooks = 0;
    std::unique_ptr<platform::Timer> m_keyboardBack;
    std::unique_ptr<platform::Timer> m_stickWatch;
    // Set on the question's own thread while its read waits on the stick.
    std::shared_ptr<std::atomic<bool>> m_stickReading = std::make_shared<std::atomic<bool>>(false);
    std::optional<platform::MonotonicTime> m_readSeenSince;
    std::uint64_t m_progressSeen = 0;
    // The question's own thread while it asks (0: none), and its turns when the wait was last
    // counted from.
    std::shared_ptr<std::atomic<pid_t>> m_stickAsker = std::make_shared<std::atomic<pid_t>>(0);
    std::optional<ThreadTurns> m_askerSeen;
    // The stick's device number, learnt by the first question (0: not yet).
    std::shared_ptr<std::atomic<std::uint64_t>> m_stickDevice = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool m_waitingForBundle = false;
    std::int64_t m_position = 0;
    bool m_paused = false;
    PlayerStyle m_style;
    std::optional<PlayerStyle> m_chosenStyle;
    double m_lastScheduledHold = 1.0;
    engine::PowerManagement m_power;

    // One showing of an item; reports of an earlier showing are ignored.
    std::uint64_t m_generation = 0;
    std::uint64_t m_recordedGeneration = 0;
    bool m_videoShowing = false;
    bool m_needItem = false;
    std::optional<std::filesystem::path> m_stillRequest;
    std::optional<std::filesystem::path> m_stillLoading;
    std::optional<std::optional<QImage>> m_stillResult;
    // The file whose failure waits for the answer whether the bundle is there.
    std::optional<std::optional<std::filesystem::path>> m_failedFile;
    std::optional<bool> m_bundleThere;
    bool m_askingForBundle = false;
    bool m_pumping = false;
};

} // namespace player
