#include "Player/PlayerEngine.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "Platform/Clock.h"

#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace player {

namespace {
constexpr double minimumHold = 1;
constexpr double maximumHold = 300;
constexpr double videoTail = 2;
// How often a change between Classic and the walls looks whether the new windows cover the
// screens, and for how long before the old ones go all the same.
constexpr double handOverLookSeconds = 0.02;
constexpr int handOverLooks = 150;
} // namespace

PlayerEngine::PlayerEngine(std::shared_ptr<engine::OpenedBundle> bundle, PlayerStyle style,
                           std::optional<PlayerStyle> chosenStyle, PlayerEngineServices services)
    : m_bundle(std::move(bundle)), m_services(std::move(services)),
      m_ownRecords(m_services.records ? nullptr
                                      : std::make_unique<platform::ThreadTaskQueue>(1, platform::TaskOrder::oldestFirst)),
      m_records(m_services.records ? *m_services.records : *m_ownRecords),
      m_scheduler(*m_services.scheduler), m_undecodable(*m_services.undecodable), m_style(style),
      m_chosenStyle(chosenStyle), m_power(*m_services.displaySleep, m_services.displaySleepReason)
{
    m_playOrder = m_bundle->playbackOrder();
    // The walls leave out a photo that did not decode; a photo that went with the stick did not
    // fail of itself, and comes back with it.
    connect(&m_undecodable, &engine::UndecodableMedia::noted, this,
            &PlayerEngine::wallPictureFailed);
    if (m_services.video) {
        QPointer<PlayerEngine> self(this);
        m_services.video->onFrame = [self](const QImage& frame) {
            if (auto* engine = self.data(); engine && engine->m_videoShowing)
                engine->showImage(frame);
        };
        m_services.video->onEnded = [self] {
            if (auto* engine = self.data())
                engine->videoEnded();
        };
        m_services.video->onFailed = [self] {
            if (auto* engine = self.data())
                engine->videoFailed();
        };
    }
}

PlayerEngine::~PlayerEngine()
{
    if (m_services.video) {
        m_services.video->stop();
        m_services.video->onFrame = nullptr;
        m_services.video->onEnded = nullptr;
        m_services.video->onFailed = nullptr;
    }
}

double PlayerEngine::holdSeconds(std::optional<double> videoDurationSeconds, double intervalSeconds)
{
    double hold = intervalSeconds;
    if (videoDurationSeconds && std::isfinite(*videoDurationSeconds) && *videoDurationSeconds > 0)
        hold = *videoDurationSeconds + videoTail;
    if (std::isnan(hold))
        hold = engine::BundlePlaybackPreferences{}.intervalSeconds;
    return std::clamp(hold, minimumHold, maximumHold);
}

std::int64_t PlayerEngine::wrappedIndex(std::int64_t index, std::int64_t delta, std::int64_t count)
{
    if (count <= 0)
        return 0;
    return ((index + delta) % count + count) % count;
}

std::optional<engine::BrandOverlaySettings> PlayerEngine::bundleOverlaySettings(
    const std::optional<engine::OpenedBundleBranding>& branding)
{
    if (!branding)
        return std::nullopt;
    auto settings = branding->overlay();
    settings.imagePath = branding->logoURL() ? std::optional<std::string>(branding->logoURL()->string()) : std::nullopt;
    return settings;
}

std::int64_t PlayerEngine::resumePosition(const std::optional<ResumeRecord>& record) const
{
    if (!record)
        return 0;
    if (record->itemId) {
        const auto& items = m_bundle->items();
        for (std::size_t index = 0; index < m_playOrder.size(); ++index) {
            if (items[m_playOrder[index]]->id() == *record->itemId)
                return static_cast<std::int64_t>(index);
        }
    }
    const auto count = static_cast<std::int64_t>(m_playOrder.size());
    return record->itemIndex >= 0 && record->itemIndex < count ? record->itemIndex : 0;
}

double PlayerEngine::interval() const { return m_bundle->playback().intervalSeconds; }

std::shared_ptr<engine::BundleMediaItem> PlayerEngine::currentItem() const
{
    if (m_playOrder.empty())
        return nullptr;
    const auto index = m_position >= 0 && m_position < static_cast<std::int64_t>(m_playOrder.size())
        ? m_playOrder[static_cast<std::size_t>(m_position)]
        : m_playOrder.front();
    return m_bundle->items()[index];
}

std::vector<engine::ImageItem> PlayerEngine::collageItems() const
{
    std::vector<engine::ImageItem> images;
    images.reserve(m_playOrder.size());
    for (const auto index : m_playOrder) {
        if (auto file = m_bundle->items()[index]->fullAsset())
            images.emplace_back(m_services.itemIds->next(), std::move(*file));
    }
    return images;
}

QSize PlayerEngine::pictureBounds() const
{
    QSize bounds;
    for (const auto& screen : m_screens) {
        const QSize pixels = screen.geometry.size() * screen.devicePixelRatio;
        bounds = bounds.expandedTo(pixels);
    }
    return bounds;
}

void PlayerEngine::start(const std::vector<PlayerScreen>& screens, std::int64_t position)
{
    if (m_playOrder.empty())
        return;
    m_position = position >= 0 && position < static_cast<std::int64_t>(m_playOrder.size()) ? position : 0;
    m_screens = screens;
    build();
}

void PlayerEngine::build()
{
    if (showsWall()) {
        m_services.collage->start(m_style, collageItems(), m_screens, interval());
        if (m_services.stage)
            m_services.stage->installKeyCatcher();
        if (m_paused && m_services.collage->isUp())
            m_services.collage->togglePlayPause();
        updateDisplaySleep();
        if (m_services.collage->isUp())
            watchStick();
        return;
    }
    const bool back = makeSurfaces();
    // Held from the moment the windows are up, not from their first picture: the walls they take
    // over from let go once covered, and the display's power saving went back on and off again
    // on every change of style, each a row of round trips to the X server on the main thread.
    updateDisplaySleep();
    const auto item = currentItem();
    if (back && m_restingItem && item && item->id() == *m_restingItem) {
        abandonShown();
        shown();
        scheduleAdvance(holdSeconds(std::nullopt, interval()));
    } else {
        showCurrent();
    }
    m_restingItem.reset();
    if (!m_surfaces.empty())
        watchStick();
}

void PlayerEngine::watchStick()
{
    m_readSeenSince.reset();
    QPointer<PlayerEngine> self(this);
    m_stickWatch = m_scheduler.schedule(platform::Seconds(stickLookSeconds), platform::Repeat::repeating, [self] {
        if (auto* engine = self.data())
            engine->lookAtStick();
    });
}

// The player's own windows, one per screen, which take the keys from the key catcher.
bool PlayerEngine::makeSurfaces()
{
    if (!m_services.stage)
        return false;
    m_services.stage->removeKeyCatcher();
    if (!m_restingShown && !m_resting.empty() && m_resting.size() == m_screens.size()) {
        m_surfaces = std::move(m_resting);
        m_resting.clear();
        for (std::size_t index = 0; index < m_surfaces.size(); ++index)
            m_surfaces[index]->bringBack(index == 0);
        return true;
    }
    m_resting.clear();
    m_restingItem.reset();
    m_restingShown = false;
    for (std::size_t index = 0; index < m_screens.size(); ++index) {
        if (auto surface = m_services.stage->makeSurface(m_screens[index], index == 0))
            m_surfaces.push_back(std::move(surface));
    }
    return false;
}

// Whatever the screens were showing or loading is dropped; late results of it are ignored.
void PlayerEngine::abandonShown()
{
    ++m_generation;
    stopTimer();
    m_videoShowing = false;
    if (m_services.video)
        m_services.video->stop();
    m_stillRequest.reset();
    m_stillLoading.reset();
    m_stillResult.reset();
    m_failedFile.reset();
    m_bundleThere.reset();
}

void PlayerEngine::showCurrent()
{
    abandonShown();
    m_needItem = true;
    pump();
}

// One loop drives an item's ladder and the skipping of unusable items, however the loader
// answers (at once or later), so a bundle of broken items never deepens the stack.
void PlayerEngine::pump()
{
    if (m_pumping)
        return;
    m_pumping = true;
    for (;;) {
        if (m_stillResult) {
            auto result = std::move(*m_stillResult);
            m_stillResult.reset();
            const auto failedPath = std::move(m_stillLoading);
            m_stillLoading.reset();
            if (result) {
                showImage(*result);
                shown();
                scheduleAdvance(holdSeconds(std::nullopt, interval()));
                break;
            }
            if (!currentItem())
                break;
            askAfterFailure(failedPath);
        }
        if (m_failedFile) {
            if (!m_bundleThere)
                break; // it answers later
            const bool there = *m_bundleThere;
            const auto failed = std::move(*m_failedFile);
            m_bundleThere.reset();
            m_failedFile.reset();
            const auto item = currentItem();
            if (!there) {
                holdForBundle();
                break;
            }
            if (!item)
                break;
            if (auto next = m_bundle->assetAfterDecodeFailure(item->id(), failed ? failed->string() : ""))
                m_stillRequest = std::move(next);
            else if (!removeCurrent())
                break;
            else
                m_needItem = true;
        }
        if (m_needItem) {
            m_needItem = false;
            const auto item = currentItem();
            if (!item)
                break;
            const auto* video = item->videoAsset();
            if (video && !item->undecodable().contains(video->key()) && m_services.video) {
                playVideo(*video);
                break;
            }
            if (auto still = item->fullAsset()) {
                m_stillRequest = std::move(still);
            } else {
                if (!removeCurrent())
                    break;
                m_needItem = true;
                continue;
            }
        }
        if (!m_stillRequest || !m_services.stills)
            break;
        m_stillLoading = std::move(m_stillRequest);
        m_stillRequest.reset();
        QPointer<PlayerEngine> self(this);
        const auto generation = m_generation;
        m_services.stills->load(*m_stillLoading, pictureBounds(), [self, generation](std::optional<QImage> image) {
            if (auto* engine = self.data())
                engine->stillLoaded(generation, std::move(image));
        });
        if (!m_stillResult)
            break; // it answers later
    }
    m_pumping = false;
}

void PlayerEngine::stillLoaded(std::uint64_t generation, std::optional<QImage> image)
{
    if (generation != m_generation || !m_stillLoading)
        return;
    m_stillResult.emplace(std::move(image));
    pump();
}

void PlayerEngine::playVideo(const engine::BundleResolvedAsset& video)
{
    m_videoShowing = true;
    m_services.video->play(video.url(), pictureBounds(), m_paused);
    shown();
    scheduleAdvance(holdSeconds(video.asset().durationSeconds, interval()));
}

bool PlayerEngine::isFolderReachable(const std::filesystem::path& root)
{
    // A read, not a look at the name: a failing stick keeps its folders listed and fails reads.
    // The page kept from an earlier read is let go first, so that the stick itself answers.
    const int fd = ::open((root / engine::BundleFormat::manifestFileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    char first = 0;
    const bool read = ::pread(fd, &first, 1, 0) == 1;
    ::close(fd);
    return read;
}

void PlayerEngine::askAfterFailure(std::optional<std::filesystem::path> failed)
{
    m_failedFile.emplace(std::move(failed));
    m_bundleThere.reset();
    askWhetherBundleIsThere();
}

void PlayerEngine::askWhetherBundleIsThere()
{
    // One question at a time: a stalled stick holds it, and more would only hold more workers.
    if (m_askingForBundle)
        return;
    m_askingForBundle = true;
    auto probe = m_services.bundleReachable;
    if (!probe)
        probe = [root = m_bundle->rootURL()] { return isFolderReachable(root); };
    auto& queue = *m_services.probes;
    QPointer<PlayerEngine> self(this);
    queue.run(
        this,
        [probe = std::move(probe), reading = m_stickReading, asker = m_stickAsker, device = m_stickDevice,
         root = m_bundle->rootURL()] {
            if (device->load() == 0) {
                struct stat status {};
                if (::stat(root.c_str(), &status) == 0)
                    device->store(status.st_dev);
            }
            asker->store(::gettid());
            reading->store(true);
            const bool there = probe();
            reading->store(false);
            asker->store(0);
            return there;
        },
        [self](bool there) {
            auto* engine = self.data();
            if (!engine)
                return;
            engine->m_askingForBundle = false;
            engine->m_readSeenSince.reset();
            if (engine->m_waitingForBundle) {
                if (there)
                    engine->retryBundle();
                return;
            }
            if (engine->showsWall()) {
                if (!there && engine->isWallUp())
                    engine->holdForBundle();
                return;
            }
            if (!engine->m_failedFile) {
                // Asked while a picture shows: a pulled stick takes the screens at once, before
                // the next photo fails.
                if (!there && !engine->m_surfaces.empty())
                    engine->holdForBundle();
                return;
            }
            engine->m_bundleThere = there;
            engine->pump();
        });
}

void PlayerEngine::holdForBundle()
{
    m_waitingForBundle = true;
    m_stickWatch.reset();
    abandonShown();
    // Walls put away would come back with the cards dealt while the stick was away.
    if (m_services.collage && !showsWall())
        m_services.collage->stopAll();
    if (showsWall()) {
        // Never a wall of grey or empty cards: the walls go, and the holding screen takes their
        // place and the keys until the stick is back.
        m_services.collage->stopAll();
        m_services.collage->setUp(false);
        makeSurfaces();
        updateDisplaySleep();
    }
    for (auto& surface : m_surfaces)
        surface->showHolding();
    QPointer<PlayerEngine> self(this);
    m_retryTimer = m_scheduler.schedule(platform::Seconds(reachRetrySeconds), platform::Repeat::repeating, [self] {
        if (auto* engine = self.data())
            engine->askWhetherBundleIsThere();
    });
}

void PlayerEngine::retryBundle()
{
    if (showsWall()) {
        // Every photo left out while the stick was away comes back, on walls dealt afresh.
        m_undecodable.clear();
        takeDown();
        build();
        return;
    }
    if (m_surfaces.empty())
        return;
    m_retryTimer.reset();
    m_waitingForBundle = false;
    showCurrent();
    watchStick();
}

void PlayerEngine::wallPictureFailed()
{
    if (showsWall() && isWallUp() && !m_waitingForBundle)
        askWhetherBundleIsThere();
}

void PlayerEngine::lookAtStick()
{
    if (!m_askingForBundle) {
        askWhetherBundleIsThere();
        return;
    }
    // Not begun (its thread had no core yet), or answered and on its way here: it is not the
    // stick that keeps it.
    if (!m_stickReading->load()) {
        m_readSeenSince.reset();
        return;
    }
    const auto now = m_scheduler.monotonicClock().now();
    const auto progress = [this] {
        return m_services.stickProgress ? m_services.stickProgress() : readsSoFar(m_stickDevice->load());
    };
    const auto asker = [this] {
        const pid_t thread = m_stickAsker->load();
        return thread > 0 ? threadTurns(thread) : std::nullopt;
    };
    if (!m_readSeenSince) {
        m_readSeenSince = now;
        m_progressSeen = progress();
        m_askerSeen = asker();
        return;
    }
    if (now - *m_readSeenSince < platform::Seconds(stickStallSeconds))
        return;
    // Slow, not stalled: it keeps the question waiting behind what it still gives the others.
    if (const auto given = progress(); given != m_progressSeen) {
        m_readSeenSince = now;
        m_progressSeen = given;
        m_askerSeen = asker();
        return;
    }
    // Starved, not stalled: the question's thread wants a core, or has had or waited for one since
    // the wait was counted from, so that the read may not even have begun. Counted afresh.
    if (const auto turns = asker();
        turns && (turns->runnable || !m_askerSeen || turns->ranOrQueued != m_askerSeen->ranOrQueued)) {
        m_readSeenSince = now;
        m_askerSeen = turns;
        return;
    }
    holdForBundle();
}

std::uint64_t PlayerEngine::readsSoFar(std::uint64_t stickDevice)
{
    // Read from the kernel's own tables, never from the stick.
    std::uint64_t total = 0;
    if (stickDevice != 0) {
        // Sectors read, the third number of the device's statistics.
        std::ifstream in("/sys/dev/block/" + std::to_string(major(stickDevice)) + ":"
                         + std::to_string(minor(stickDevice)) + "/stat");
        std::uint64_t reads = 0, merged = 0, sectors = 0;
        if (in >> reads >> merged >> sectors)
            total += sectors;
    }
    const auto main = std::to_string(::getpid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const auto id = task.path().filename().string();
        if (id == main)
            continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Qt's reader of the display's connection.
        if (name == "QXcbEventQueue")
            continue;
        std::ifstream io(task.path() / "io");
        std::string key;
        std::uint64_t bytes = 0;
        if (io >> key >> bytes && key == "rchar:")
            total += bytes;
    }
    return total;
}

std::optional<PlayerEngine::ThreadTurns> PlayerEngine::threadTurns(pid_t thread)
{
    // Read from the kernel's own tables, never from the stick.
    const auto task = "/proc/self/task/" + std::to_string(thread);
    std::ifstream stat(task + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // "1234 (name) R ...": the name may hold anything.
    const auto closing = line.rfind(')');
    if (closing == std::string::npos || closing + 2 >= line.size())
        return std::nullopt;
    std::ifstream schedule(task + "/schedstat");
    std::uint64_t ran = 0, queued = 0;
    if (!(schedule >> ran >> queued))
        return std::nullopt;
    return ThreadTurns{ran + queued, line[closing + 2] == 'R'};
}

void PlayerEngine::wallPictureShown()
{
    // The walls' position never moves: their record is written at a style choice alone.
    if (!showsWall() || !isWallUp() || m_waitingForBundle)
        return;
    if (m_services.shown)
        m_services.shown();
}

void PlayerEngine::showImage(const QImage& image)
{
    for (auto& surface : m_surfaces)
        surface->showImage(image);
}

void PlayerEngine::shown()
{
    if (m_recordedGeneration != m_generation) {
        m_recordedGeneration = m_generation;
        writeRecord();
    }
    updateDisplaySleep();
    if (m_services.shown)
        m_services.shown();
}

bool PlayerEngine::removeCurrent()
{
    if (m_playOrder.empty())
        return false;
    const auto count = static_cast<std::int64_t>(m_playOrder.size());
    const auto at = m_position >= 0 && m_position < count ? m_position : 0;
    m_playOrder.erase(m_playOrder.begin() + at);
    if (m_playOrder.empty()) {
        // Nothing left to show: the screens keep their last picture and nothing advances.
        m_position = 0;
        updateDisplaySleep();
        return false;
    }
    m_position = at % static_cast<std::int64_t>(m_playOrder.size());
    return true;
}

void PlayerEngine::videoEnded()
{
    if (!m_videoShowing)
        return;
    m_videoShowing = false;
    advance();
}

void PlayerEngine::videoFailed()
{
    if (!m_videoShowing)
        return;
    m_videoShowing = false;
    const auto item = currentItem();
    const auto* video = item ? item->videoAsset() : nullptr;
    if (!video)
        return;
    m_services.video->stop();
    stopTimer();
    askAfterFailure(video->url());
    pump();
}

void PlayerEngine::scheduleAdvance(double seconds)
{
    m_lastScheduledHold = seconds;
    stopTimer();
    if (m_paused)
        return;
    QPointer<PlayerEngine> self(this);
    m_timer = m_scheduler.schedule(platform::Seconds(seconds), platform::Repeat::once, [self] {
        if (auto* engine = self.data())
            engine->advance();
    });
}

void PlayerEngine::stopTimer() { m_timer.reset(); }

void PlayerEngine::advance()
{
    if (m_paused || m_playOrder.empty())
        return;
    m_position = (m_position + 1) % static_cast<std::int64_t>(m_playOrder.size());
    showCurrent();
}

void PlayerEngine::step(int delta)
{
    if (m_playOrder.empty())
        return;
    // A collage style steps its walls or, when none came up, nothing: it has no window of its
    // own to show an item in.
    if (showsWall()) {
        if (isWallUp())
            m_services.collage->step(delta > 0);
        return;
    }
    m_position = wrappedIndex(m_position, delta, static_cast<std::int64_t>(m_playOrder.size()));
    showCurrent();
}

void PlayerEngine::pauseMedia()
{
    stopTimer();
    if (m_services.video)
        m_services.video->setPaused(true);
}

void PlayerEngine::togglePause()
{
    if (m_paused) {
        m_paused = false;
        if (isWallUp()) {
            m_services.collage->togglePlayPause();
        } else {
            if (m_services.video)
                m_services.video->setPaused(false);
            // The hold starts again from its beginning.
            if (!m_surfaces.empty() && (m_videoShowing || m_recordedGeneration == m_generation))
                scheduleAdvance(m_lastScheduledHold);
        }
    } else {
        pauseShow();
    }
    updateDisplaySleep();
}

void PlayerEngine::pauseShow()
{
    m_paused = true;
    if (isWallUp())
        m_services.collage->togglePlayPause();
    pauseMedia();
    updateDisplaySleep();
}

// Every change of style or screens passes through here before it builds anew.
void PlayerEngine::takeDown()
{
    m_handOver.reset();
    m_keyboardBack.reset();
    m_wallsLeaving = false;
    m_resting.clear();
    m_restingItem.reset();
    m_restingShown = false;
    stopTimer();
    m_retryTimer.reset();
    m_stickWatch.reset();
    m_waitingForBundle = false;
    closeWindows();
    if (m_services.collage) {
        m_services.collage->stopAll();
        m_services.collage->setUp(false);
    }
}

void PlayerEngine::closeWindows()
{
    ++m_generation;
    m_videoShowing = false;
    if (m_services.video)
        m_services.video->stop();
    m_surfaces.clear();
    updateDisplaySleep();
}

void PlayerEngine::setStyle(PlayerStyle style)
{
    m_chosenStyle = style;
    writeRecord();
    if (style == m_style || m_playOrder.empty())
        return;
    const bool wallToWall = showsWall() && style != PlayerStyle::classic && isWallUp() && !m_waitingForBundle;
    const bool classicShown = !showsWall() && !m_surfaces.empty() && !m_waitingForBundle;
    const bool wallsShown = showsWall() && isWallUp() && !m_waitingForBundle;
    m_style = style;
    if (wallToWall) {
        m_services.collage->changeStyle(style);
        return;
    }
    if (classicShown && showsWall()) {
        handOverToWalls();
        return;
    }
    if (wallsShown && !showsWall()) {
        handOverToClassic();
        return;
    }
    takeDown();
    build();
}

void PlayerEngine::handOverToWalls()
{
    finishHandOver();
    const auto item = currentItem();
    m_restingItem = item && !m_videoShowing && m_recordedGeneration == m_generation
        ? std::optional<std::string>(item->id())
        : std::nullopt;
    abandonShown();
    m_resting = std::move(m_surfaces);
    m_surfaces.clear();
    m_restingShown = true;
    build();
    if (!isWallUp()) {
        // No wall came up: nothing takes the windows' place, as when they close.
        finishHandOver();
        updateDisplaySleep();
        return;
    }
    watchHandOver();
}

void PlayerEngine::handOverToClassic()
{
    finishHandOver();
    m_stickWatch.reset();
    // Down for the show from now on; on the screens until the classic windows cover them.
    m_services.collage->setUp(false);
    m_wallsLeaving = true;
    build();
    // Still until covered: every frame of a scrolling wall held the main thread and the X server
    // the classic windows wait on for their first pictures.
    m_services.collage->pause();
    watchHandOver();
}

void PlayerEngine::watchHandOver()
{
    if (isHandedOver()) {
        finishHandOver();
        return;
    }
    m_handOverLooks = 0;
    QPointer<PlayerEngine> self(this);
    m_handOver = m_scheduler.schedule(platform::Seconds(handOverLookSeconds), platform::Repeat::repeating, [self] {
        auto* engine = self.data();
        if (engine && (engine->isHandedOver() || ++engine->m_handOverLooks >= handOverLooks))
            engine->finishHandOver();
    });
}

bool PlayerEngine::isHandedOver() const
{
    if (m_wallsLeaving)
        return std::all_of(m_surfaces.begin(), m_surfaces.end(), [](const auto& surface) { return surface->isShown(); });
    return !m_services.wallsShown || m_services.wallsShown();
}

void PlayerEngine::finishHandOver()
{
    m_handOver.reset();
    const bool handedOver = m_wallsLeaving || m_restingShown;
    if (m_wallsLeaving && m_services.collage) {
        m_wallsLeaving = false;
        m_services.collage->putAway();
    }
    if (m_restingShown) {
        m_restingShown = false;
        for (auto& surface : m_resting)
            surface->putAway();
    }
    if (!handedOver || !m_services.stage)
        return;
    // The windows that went led the full-screen windows and held the keyboard; the new ones lead
    // once the toolkit has seen them go, and a window manager gives the keyboard to a window of
    // the program only when the program asks again.
    QPointer<PlayerEngine> self(this);
    m_keyboardBack = m_scheduler.schedule(platform::Seconds(0), platform::Repeat::once, [self] {
        auto* engine = self.data();
        if (!engine || engine->m_waitingForBundle)
            return;
        if (engine->showsWall() && engine->isWallUp())
            engine->m_services.stage->installKeyCatcher();
        else if (!engine->showsWall() && !engine->m_surfaces.empty())
            engine->m_surfaces.front()->bringBack(true);
    });
}

void PlayerEngine::rebuild(const std::vector<PlayerScreen>& screens)
{
    if (m_playOrder.empty())
        return;
    const bool wasPaused = m_paused;
    takeDown();
    m_screens = screens;
    m_paused = false;
    build();
    if (wasPaused)
        pauseShow();
}

void PlayerEngine::shutDown()
{
    takeDown();
    if (m_services.stage)
        m_services.stage->removeKeyCatcher();
    m_power.allowDisplaySleep();
}

void PlayerEngine::updateDisplaySleep()
{
    // The walls keep the display awake through their own slideshows; the classic windows do
    // it here, or screens would blank in the middle of a service.
    const bool keepAwake = !m_paused && !m_surfaces.empty() && !m_playOrder.empty();
    if (keepAwake)
        m_power.preventDisplaySleep();
    else
        m_power.allowDisplaySleep();
}

void PlayerEngine::writeRecord()
{
    // Its fsync took tens of milliseconds of the main thread on a busy stick or disk; one lane keeps
    // the records in the order they were made.
    const auto item = currentItem();
    m_records.run([bundleId = m_bundle->bundleId(), position = m_position, now = m_scheduler.clock().now(),
                   style = m_chosenStyle, itemId = item ? std::optional<std::string>(item->id()) : std::nullopt,
                   folder = m_services.resumeDirectory] {
        ResumeRecord::save(bundleId, position, now, style, itemId, folder);
    });
}

} // namespace player
