/*
 * Plays one slideshow: it holds the photo list, the current index, the pause state, the slide
 * timer and the viewer's adjustments. `loadAndStart` orders the photos and begins a run, and
 * `endSession` reports it and gives up what it held. A timer tick goes to the manager, or straight
 * to `next` without one; a step picks an index, moves the photo claim along, shows the item and
 * restarts the timer. State that views watch is changed through `publish`, which stores the value
 * before it signals. Settings changes go through `setSettings`, which also saves them and derives
 * the slide interval anew.
 */
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include "DisplayEngine/Core/ReviewPromptManager.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/Playback/PlaybackOrder.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The stored interval drives a repeating timer: keep it within the interval limits, and
// give a value that is no number the default.
double boundedSlideDuration(double seconds)
{
    // `std::clamp` would hand NaN back unchanged, since comparisons with it are false, so it is
    // caught first.
    if (std::isnan(seconds))
        return SlideshowViewModel::defaultSlideDuration;
    return std::clamp(seconds, SlideshowViewModel::minimumSlideDuration, SlideshowViewModel::maximumSlideDuration);
}

std::optional<std::string> tagName(const std::optional<Tag>& tag)
{
    return tag ? std::optional<std::string>(tag->name) : std::nullopt;
}

} // namespace

// The transition, analytics and power management are built from `m_services`, so that member has
// to be declared ahead of them. The transition also keeps a reference to this object as its host.
SlideshowViewModel::SlideshowViewModel(const QUuid& id, PlaybackServices services, SlideshowSettings settings,
                                       const CollageSlideshowSettings& collageSettings)
    : m_services(std::move(services)), m_id(id), m_settings(std::move(settings)),
      m_transition(*this, m_services.scheduler, m_services.random), m_analytics(m_services.analytics),
      m_powerManagement(m_services.displaySleep, m_services.displaySleepReason)
{
    // Assigned directly instead of through `publish`: nothing can be connected to this object's
    // signals yet.
    m_slideDuration = boundedSlideDuration(m_settings.defaultDuration);
    m_collageLayout = collageSettings.defaultLayout;
    m_flowOrientation = collageSettings.flowOrientation;
    m_showControls = !m_services.host->isKioskMode();
    m_videoPreviewSettings = m_services.notifications.observe(
        videoPreviewSettingsChangedNotification, [this](const nlohmann::json&) { emit changed(Field::videoPreviewSettings); });
    connect(&m_services.undecodable, &UndecodableMedia::noted, this, &SlideshowViewModel::leaveOut);
}

// A slideshow destroyed without `endSession` still frees its photos for the other screens.
SlideshowViewModel::~SlideshowViewModel() { m_claims.releaseAll(); }

// May be null. Stepping and the slide timer then work for this slideshow alone, without claims.
SlideshowRouting* SlideshowViewModel::manager() const { return m_manager.data(); }

void SlideshowViewModel::setManager(SlideshowRouting* manager) { m_manager = manager; }

platform::TimePoint SlideshowViewModel::now() const { return m_services.scheduler.clock().now(); }

platform::MonotonicTime SlideshowViewModel::monotonicNow() const
{
    return m_services.scheduler.monotonicClock().now();
}

// The signal goes out even when the value is unchanged, so a setter that should stay silent has to
// compare first, as `setCollageLayout` does. A directly connected slot runs before this returns
// and already reads the new value.
template <typename T>
void SlideshowViewModel::publish(T& member, T value, Field field)
{
    member = std::move(value);
    emit changed(field);
}

// ---------------------------------------------------------------- published setters

void SlideshowViewModel::setFullScreen(bool value) { publish(m_isFullScreen, value, Field::isFullScreen); }
void SlideshowViewModel::assignPaused(bool value) { publish(m_isPaused, value, Field::isPaused); }
void SlideshowViewModel::setFlowOrientation(FlowOrientation value) { publish(m_flowOrientation, value, Field::flowOrientation); }
void SlideshowViewModel::setCollageFlowColumns(int value) { publish(m_collageFlowColumns, value, Field::collageFlowColumns); }
void SlideshowViewModel::setZoomLevel(double value) { publish(m_zoom.level, value, Field::zoomLevel); }
void SlideshowViewModel::setZoomOffset(QSizeF value) { publish(m_zoom.offset, value, Field::zoomOffset); }
void SlideshowViewModel::setCurrentIndex(int index) { publish(m_currentIndex, index, Field::currentIndex); }
void SlideshowViewModel::setImages(std::vector<ImageItem> images) { publish(m_images, std::move(images), Field::images); }
void SlideshowViewModel::renewImageUpdateTrigger() { publish(m_imageUpdateTrigger, QUuid::createUuid(), Field::imageUpdateTrigger); }

void SlideshowViewModel::setSortMode(SortMode mode)
{
    const SortMode old = m_sortMode;
    publish(m_sortMode, mode, Field::sortMode);
    // The list is put in order again only on a real change. The new mode is already stored at this
    // point, and `sortedImages` reads it from there.
    if (old != mode && !m_images.empty())
        resortKeepingCurrent();
}

void SlideshowViewModel::setSettings(SlideshowSettings settings)
{
    publish(m_settings, std::move(settings), Field::settings);
    settingsDidChange();
}

// The settings are saved as they were given; only the interval in use is bounded. A running timer
// keeps its old interval until `startSlideTimer` runs again.
void SlideshowViewModel::settingsDidChange()
{
    saveSettingsUnlessTransient();
    publish(m_slideDuration, boundedSlideDuration(m_settings.defaultDuration), Field::slideDuration);
}

void SlideshowViewModel::saveSettingsUnlessTransient()
{
    if (!m_useTransientSettings)
        m_settings.save(*m_services.store);
}

// ---------------------------------------------------------------- current item

const ImageItem* SlideshowViewModel::currentItem() const
{
    // An index of -1, as left by an emptied list, ends here too. The pointer returned below leads
    // into `m_images` and dies with the next `setImages`, so callers copy the item or its id
    // before they replace the list.
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int>(m_images.size()))
        return nullptr;
    return &m_images[static_cast<std::size_t>(m_currentIndex)];
}

bool SlideshowViewModel::currentItemIsAnimated() const
{
    const ImageItem* item = currentItem();
    return item && item->isAnimated;
}

AnimationType SlideshowViewModel::currentAnimationType() const
{
    const ImageItem* item = currentItem();
    return item ? item->animationType : AnimationType::none;
}

bool SlideshowViewModel::currentItemIsVideo() const
{
    const ImageItem* item = currentItem();
    return item && item->mediaType == MediaType::video;
}

std::optional<std::filesystem::path> SlideshowViewModel::currentVideoURL() const
{
    if (!currentItemIsVideo())
        return std::nullopt;
    // No null check is needed: `currentItemIsVideo` is true only when there is a current item.
    return currentItem()->url;
}

std::optional<VideoPreviewMode> SlideshowViewModel::videoPreviewMode() const
{
    return fromEnumText<VideoPreviewMode>(storedVideoPreviewModeText(*m_services.store));
}

double SlideshowViewModel::videoPreviewLoopSeconds() const { return storedVideoPreviewLoopSeconds(*m_services.store); }

QImage SlideshowViewModel::image(int index) const
{
    // An index outside the list gives a null image, as a failed decode does. Nothing is kept here,
    // so each call decodes the file again.
    if (index < 0 || index >= static_cast<int>(m_images.size()))
        return {};
    // The one decode path: HEIC and camera raw included, upright and in sRGB.
    auto decoded = platform::decodeImage(m_images[static_cast<std::size_t>(index)].url);
    return decoded ? std::move(decoded->image) : QImage();
}

// ---------------------------------------------------------------- start, end and session

void SlideshowViewModel::loadAndStart(StartRequest request)
{
    const auto undecodable = [this](const ImageItem& item) { return m_services.undecodable.contains(item.url); };
    std::erase_if(request.images, undecodable);
    std::erase_if(request.folderImages, undecodable);
    // Checked before any state is touched: a request with no showable selection leaves a running
    // slideshow as it is, even if its folder list has photos.
    if (request.images.empty())
        return;
    m_currentSlideshowTag = request.tag;
    m_isFolderSubselection = request.isFolderSubselection;
    m_collageWallSnapshot.reset();
    publish(m_canReturnToCollage, false, Field::canReturnToCollage);
    publish(m_collagePoolGeneration, m_collagePoolGeneration + 1, Field::collagePoolGeneration);
    m_originalMainSelection = std::move(request.originalMainSelection);
    m_originalMainFolder = std::move(request.originalMainFolder);
    m_originalSortMode = request.originalSortMode;
    m_services.preferences->noteSlideshowStarted();
    // The values are matched to the fields of `Start` by position. The counts have to be taken
    // here, before the folder list is moved away, and the sort mode falls back to the present one
    // because the requested one is set further down.
    const SlideshowAnalytics::Start start{request.images.size(), request.folderImages.size(),
                                          request.sortMode.value_or(m_sortMode), request.startPaused,
                                          tagName(request.tag), m_slideDuration, m_settings.imageSource};
    m_analytics.started(now(), start, m_manager.data(), m_id);

    // With three photos selected in a folder of 200, the entire-folder setting plays all 200 and
    // the other case plays the three. An empty folder list falls back to the selection.
    const bool playsFolder =
        m_settings.imageSource == SlideshowImageSource::entireFolder && !request.folderImages.empty();
    std::vector<ImageItem> pool = playsFolder ? std::move(request.folderImages) : request.images;

    // Sequential order comes first, whatever the mode, because the numbers given below are
    // positions in that order.
    std::vector<ImageItem> pathOrdered = engine::sortedImages(std::move(pool), SortMode::sequential, m_services.random);
    m_tagCollectionIndices.clear();
    if (request.tag) {
        for (std::size_t index = 0; index < pathOrdered.size(); ++index)
            m_tagCollectionIndices[pathOrdered[index].id] = static_cast<std::int64_t>(index + 1);
    }
    // Must come before the new list is sorted, since `sortedImages` uses the stored mode. A list
    // left from an earlier run is sorted once more on the way.
    if (request.sortMode)
        setSortMode(*request.sortMode);
    // Numbered from 1 before the final sort, so a shuffled photo keeps its sequential number for
    // `positionText`.
    for (std::size_t index = 0; index < pathOrdered.size(); ++index)
        pathOrdered[index].originalIndex = static_cast<std::int64_t>(index + 1);
    setImages(sortedImages(std::move(pathOrdered)));

    int startIndex = 0;
    // Looked up after sorting, because only then is the index final. A start item that is not in
    // the list means starting at the first photo.
    if (request.startItem) {
        const auto found = std::find(m_images.begin(), m_images.end(), *request.startItem);
        if (found != m_images.end())
            startIndex = static_cast<int>(found - m_images.begin());
    }
    setCurrentIndex(startIndex);

    // A restart without an end still gives up what the previous run held.
    m_claims.releaseAll();
    // The first photo is shown even when another screen holds it; a failed claim changes nothing.
    const SlideshowRouting* manager = m_manager.data();
    if (const ImageItem* item = currentItem(); item && manager && manager->avoidsDuplicates())
        m_claims.claim(*item);

    publish(m_isActive, true, Field::isActive);
    assignPaused(request.startPaused);
    if (!request.startPaused)
        acquireDisplaySleepAssertion();
    // The zoom has to be back at 1 before the first photo is shown: the Ken Burns drift does not
    // start at any other level.
    setZoomLevel(1.0);
    setZoomOffset(QSizeF(0, 0));
    // A run that saves its settings begins with the photo fitted to the screen, and that choice is
    // stored. Transient settings keep their own scaling.
    if (!m_useTransientSettings) {
        SlideshowSettings fitted = m_settings;
        fitted.imageScaling = ImageScalingMode::fitToScreen;
        setSettings(std::move(fitted));
        m_settings.save(*m_services.store);
    }
    // Starting paused also means starting in full screen, whatever the setting says.
    if (m_settings.alwaysStartFullScreen || request.startPaused)
        setFullScreen(true);
    if (const ImageItem* item = currentItem())
        showImmediately(ImageItem(*item));
    if (!request.startPaused && m_settings.autoAdvance)
        startSlideTimer();
}

void SlideshowViewModel::endSession(Ending ending)
{
    // Taken before the resets below, which drop the tag and leave full screen.
    const SlideshowAnalytics::End end{m_images.size(), tagName(m_currentSlideshowTag), m_sortMode, m_isFullScreen};
    // Empty for a run that never started, so ending twice neither counts a second session nor asks
    // for a review again.
    if (const auto duration = m_analytics.ended(now(), end, m_manager.data(), m_id)) {
        if (*duration >= ReviewPromptManager::minimumSessionSeconds)
            m_services.reviewPrompts.recordCompletedSession();
        if (!m_services.host->isKioskMode())
            m_services.reviewPrompts.maybeRequestReview(ending == Ending::completed);
    }
    // Not only the current photo: one left behind by a restart or a jump would otherwise stay
    // hidden from every other screen.
    m_claims.releaseAll();
    releaseDisplaySleepAssertion();
    // Both timers are dropped so that no late tick advances a slideshow that has ended. The photo
    // list and the index stay as they are.
    m_timer.reset();
    m_controlHideTimer.reset();
    publish(m_isActive, false, Field::isActive);
    setFullScreen(false);
    m_currentSlideshowTag.reset();
    m_isFolderSubselection = false;
    m_originalMainSelection.clear();
    m_originalMainFolder.clear();
    m_originalSortMode.reset();
    m_tagCollectionIndices.clear();
    m_transition.clear();
}

void SlideshowViewModel::removeCurrentItem()
{
    if (!currentItem())
        return;
    std::vector<ImageItem> remaining = m_images;
    remaining.erase(remaining.begin() + m_currentIndex);
    setImages(std::move(remaining));
    // Removing the last remaining photo ends the session, which is reported as closed and not as
    // completed.
    if (m_images.empty()) {
        endSession(Ending::closed);
        return;
    }
    // The photo after the removed one moves into its index. Only at the end of the list does the
    // index step back: removing index 4 of five photos leaves four, and index 3 is shown.
    if (m_currentIndex >= static_cast<int>(m_images.size()))
        setCurrentIndex(static_cast<int>(m_images.size()) - 1);
    show(ImageItem(*currentItem()), TransitionDirection::forward);
    renewImageUpdateTrigger();
    resetZoomAfterAdvance();
}

void SlideshowViewModel::leaveOut(const std::filesystem::path& file)
{
    const auto broken = [&](const ImageItem& item) { return item.url == file; };
    // Nothing happens when the file is not in the list, nor when it is all there is. At least one
    // item therefore remains, and `currentItem` is valid further down.
    if (std::none_of(m_images.begin(), m_images.end(), broken) || std::all_of(m_images.begin(), m_images.end(), broken))
        return;
    const ImageItem* current = currentItem();
    const bool currentLeaves = current && broken(*current);
    // Released while `current` still points into the old list; `setImages` below makes the pointer
    // invalid.
    if (currentLeaves)
        m_claims.release(*current);
    // The current item keeps its place; one that leaves gives it to the next that stays.
    std::vector<ImageItem> remaining;
    std::optional<int> index;
    for (std::size_t at = 0; at < m_images.size(); ++at) {
        if (broken(m_images[at]))
            continue;
        // Takes the first item that stays at or after the current place, counted in the new list.
        // With A B C D and C current, losing B gives index 1, still C; losing C gives index 2, now
        // D. If the last item was current and leaves, nothing is found and the show goes on from
        // index 0.
        if (!index && static_cast<int>(at) >= m_currentIndex)
            index = static_cast<int>(remaining.size());
        remaining.push_back(m_images[at]);
    }
    setImages(std::move(remaining));
    setCurrentIndex(index.value_or(0));
    // When some other photo left, the one on screen is unchanged and only its index was corrected.
    if (!currentLeaves)
        return;
    const SlideshowRouting* manager = m_manager.data();
    if (manager && manager->avoidsDuplicates())
        m_claims.claim(*currentItem());
    show(ImageItem(*currentItem()), TransitionDirection::forward);
    renewImageUpdateTrigger();
    resetZoomAfterAdvance();
}

void SlideshowViewModel::removeItems(const QUuid& id)
{
    std::vector<ImageItem> remaining = m_images;
    if (std::erase_if(remaining, [&id](const ImageItem& item) { return item.id == id; }) == 0)
        return;
    const ImageItem* current = currentItem();
    // The id is copied because the pointer does not outlive `setImages`.
    const std::optional<QUuid> currentId = current ? std::optional(current->id) : std::nullopt;
    setImages(std::move(remaining));
    const auto found = std::find_if(m_images.begin(), m_images.end(),
                                    [&](const ImageItem& item) { return currentId && item.id == *currentId; });
    if (found != m_images.end())
        setCurrentIndex(static_cast<int>(found - m_images.begin()));
    else
        setCurrentIndex(std::min(m_currentIndex, static_cast<int>(m_images.size()) - 1));
}

// ---------------------------------------------------------------- order

std::vector<ImageItem> SlideshowViewModel::sortedImages(std::vector<ImageItem> items) const
{
    return engine::sortedImages(std::move(items), m_sortMode, m_services.random);
}

void SlideshowViewModel::resortKeepingCurrent()
{
    const ImageItem* item = currentItem();
    if (!item)
        return;
    // The item is remembered by id, since its place changes and the pointer goes stale. The screen
    // is left alone because the same photo stays current.
    const QUuid currentId = item->id;
    setImages(sortedImages(m_images));
    const auto found = std::find_if(m_images.begin(), m_images.end(),
                                    [&](const ImageItem& candidate) { return candidate.id == currentId; });
    setCurrentIndex(found == m_images.end() ? 0 : static_cast<int>(found - m_images.begin()));
}

void SlideshowViewModel::reshuffleKeepingCurrent()
{
    const ImageItem* item = currentItem();
    // In another sort mode a shuffle would contradict the order the mode stands for, so nothing is
    // done.
    if (!item || m_sortMode != SortMode::random)
        return;
    const QUuid currentId = item->id;
    std::vector<ImageItem> shuffled = m_images;
    shuffleImages(shuffled, m_services.random);
    setImages(std::move(shuffled));
    const auto found = std::find_if(m_images.begin(), m_images.end(),
                                    [&](const ImageItem& candidate) { return candidate.id == currentId; });
    setCurrentIndex(found == m_images.end() ? 0 : static_cast<int>(found - m_images.begin()));
}

void SlideshowViewModel::cycleSortMode()
{
    setSortMode(m_sortMode == SortMode::random ? SortMode::sequential : SortMode::random);
}

// ---------------------------------------------------------------- navigation

int SlideshowViewModel::stepIndex(int start, TransitionDirection direction) const
{
    return indexAfterStep(start, static_cast<int>(m_images.size()), direction, m_settings.loopSlideshow);
}

std::vector<int> SlideshowViewModel::upcomingIndices(int steps) const
{
    // A forecast only: it asks which photos are claimed but claims none, so the answer can change
    // before the steps are taken. Without a manager that avoids duplicates, the slideshow counts
    // as the only one, and the lambda never touches the manager.
    const SlideshowRouting* manager = m_manager.data();
    const bool avoids = manager && manager->avoidsDuplicates();
    const int sharing = avoids ? std::max(1, manager->activeSlideshowCount()) : 1;
    return engine::upcomingIndices(
        m_currentIndex, static_cast<int>(m_images.size()), m_settings.loopSlideshow, sharing, steps,
        [&](int index) { return avoids && manager->isImageClaimed(m_images[static_cast<std::size_t>(index)].url); },
        avoids ? manager->slideshowsSteppingAfterOnItsPhoto(m_id) : 0);
}

// More than a lookup when duplicates are avoided: a candidate is tested by claiming it. The caller
// then has to release the photo it leaves, as `stepAvoidingDuplicates` does.
int SlideshowViewModel::nextIndexAvoidingDuplicates(int start, TransitionDirection direction)
{
    const int count = static_cast<int>(m_images.size());
    SlideshowRouting* manager = m_manager.data();
    if (!manager || !manager->avoidsDuplicates())
        return indexAfterStep(start, count, direction, m_settings.loopSlideshow);
    // Test and claim under one holding of the lock, so two screens never take one photo.
    return nextClaimableIndex(start, count, direction, m_settings.loopSlideshow, [&](int candidate) {
        return m_claims.claim(m_images[static_cast<std::size_t>(candidate)]);
    });
}

bool SlideshowViewModel::stepAvoidingDuplicates(TransitionDirection direction)
{
    const int old = m_currentIndex;
    // A copy, so the photo can still be released after the index has moved on.
    const std::optional<ImageItem> left = currentItem() ? std::optional<ImageItem>(*currentItem()) : std::nullopt;
    const int index = nextIndexAvoidingDuplicates(m_currentIndex, direction);
    // The old claim is given up only after the new one was taken. If the index stays, the photo is
    // still on screen and its claim is kept.
    if (index != m_currentIndex) {
        if (left)
            m_claims.release(*left);
        setCurrentIndex(index);
    }
    return index != old;
}

void SlideshowViewModel::finishAdvance(TransitionDirection direction)
{
    // The same item is shown again when the index stayed (one item, or the end of the list).
    if (const ImageItem* item = currentItem())
        show(ImageItem(*item), direction);
    // When a transition runs, its settle step comes later and reads the zoom then, so the drift
    // can start even if the previous photo was zoomed.
    resetZoomAfterAdvance();
    // A slide always lasts a full interval from the last change, manual or automatic.
    restartTimerIfNeeded();
}

void SlideshowViewModel::next(Advance advance)
{
    const int count = static_cast<int>(m_images.size());
    if (count == 0)
        return;
    // Only an automatic step off the last photo shuffles again, for instance from index 9 of ten.
    // A manual step there wraps round in the present order, and a single photo has nothing to
    // shuffle.
    if (advance == Advance::automatic && m_settings.reshuffleOnLoop && m_settings.loopSlideshow &&
        m_sortMode == SortMode::random && count >= 2 && m_currentIndex == count - 1) {
        reshuffleAndRestart();
        return;
    }
    // A step that stays on the same photo is not counted as a view.
    if (stepAvoidingDuplicates(TransitionDirection::forward)) {
        m_analytics.noteImageViewed();
        m_services.preferences->noteImageViewed();
    }
    finishAdvance(TransitionDirection::forward);
}

void SlideshowViewModel::previous()
{
    if (m_images.empty())
        return;
    // A backward step is noted in the preferences but leaves the run's analytics count alone.
    if (stepAvoidingDuplicates(TransitionDirection::backward))
        m_services.preferences->noteImageViewed();
    finishAdvance(TransitionDirection::backward);
}

void SlideshowViewModel::reshuffleAndRestart()
{
    // Copied before the shuffled list replaces the one it lives in.
    const std::optional<ImageItem> previousItem =
        currentItem() ? std::optional<ImageItem>(*currentItem()) : std::nullopt;
    std::vector<ImageItem> shuffled = m_images;
    shuffleImages(shuffled, m_services.random);
    setImages(std::move(shuffled));
    setCurrentIndex(0);
    // Releasing comes before claiming because the shuffle can put the same photo first. In the
    // other order the claim would be refused as already held, and the release would then give the
    // photo up while it is on screen.
    if (previousItem)
        m_claims.release(*previousItem);
    // The first photo of the new pass is shown even when another screen holds it.
    m_claims.claim(m_images.front());
    m_analytics.noteImageViewed();
    m_services.preferences->noteImageViewed();
    finishAdvance(TransitionDirection::forward);
}

void SlideshowViewModel::jumpToIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_images.size()))
        return;
    // The claims are not touched here: the photo left behind stays held until it is released, at
    // the latest by `releaseAll`.
    setCurrentIndex(index);
    show(ImageItem(m_images[static_cast<std::size_t>(index)]), TransitionDirection::forward);
    renewImageUpdateTrigger();
    resetZoomAfterAdvance();
}

void SlideshowViewModel::resetZoomAfterAdvance()
{
    setZoomLevel(1.0);
    setZoomOffset(QSizeF(0, 0));
}

QString SlideshowViewModel::positionText() const
{
    if (m_images.empty())
        return {};
    const auto total = m_services.host->totalItemCountOverride().value_or(static_cast<int>(m_images.size()));
    std::int64_t position = m_currentIndex + 1;
    // In sequential mode the index gives the position. Otherwise the photo's number in sequential
    // order is shown: the first photo of a shuffle may read "17 of 40". A tagged run looks the
    // number up by id, and a photo missing there keeps its place in the list.
    if (m_sortMode != SortMode::sequential) {
        if (const ImageItem* item = currentItem()) {
            if (m_currentSlideshowTag) {
                if (const auto found = m_tagCollectionIndices.find(item->id); found != m_tagCollectionIndices.end())
                    position = found->second;
            } else {
                position = item->originalIndex;
            }
        }
    }
    return QStringLiteral("%1 of %2").arg(position).arg(total);
}

// ---------------------------------------------------------------- pause, interval and slide timer

void SlideshowViewModel::startSlideTimer()
{
    // The collage has its own tick, so a call in that mode starts nothing.
    if (m_displayMode != SlideshowDisplayMode::standard)
        return;
    m_timer.reset();
    // One counter for all slideshows in the process, so a timer started later has a higher number,
    // whichever window it belongs to.
    static std::uint64_t timersStarted = 0;
    m_timerStartedAs = ++timersStarted;
    // `nextSlideTick` reckons from this moment, so it has to be renewed together with the timer.
    m_timerStartedAt = monotonicNow();
    // The manager decides which screens a tick advances.
    m_timer = m_services.scheduler.schedule(platform::Seconds(m_slideDuration), platform::Repeat::repeating,
                                                      [this] {
                                                          if (SlideshowRouting* manager = m_manager.data())
                                                              manager->slideshowTimerFired(*this);
                                                          else
                                                              next(Advance::automatic);
                                                      });
}

std::optional<SlideshowViewModel::SlideTick> SlideshowViewModel::nextSlideTick() const
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // intervals.
    if (!m_timer || !(m_slideDuration > 0))
        return std::nullopt;
    // The timer repeats on the grid of its start until a step starts it again.
    const double elapsed = platform::Seconds(monotonicNow() - m_timerStartedAt).count();
    // With a 5 s interval and 12 s gone, floor(2.4) + 1 is 3, so the next tick is due 15 s after
    // the start. At exactly 10 s the answer is also 15 s: a tick due now counts as past.
    const double ticks = std::floor(std::max(0.0, elapsed) / m_slideDuration) + 1;
    return SlideTick{m_timerStartedAt + platform::toDuration(platform::Seconds(ticks * m_slideDuration)),
                     m_timerStartedAs};
}

void SlideshowViewModel::restartTimerIfNeeded()
{
    if (m_settings.autoAdvance && !m_isPaused)
        startSlideTimer();
}

void SlideshowViewModel::setPaused(bool paused)
{
    // Asking for the present state changes nothing, so a running slide does not get its interval
    // started over.
    if (paused == m_isPaused)
        return;
    togglePause();
}

void SlideshowViewModel::togglePause()
{
    assignPaused(!m_isPaused);
    if (m_isPaused) {
        // Pausing drops the timer instead of holding it, so resuming gives the photo a full
        // interval again. With auto-advance off, resuming changes only the flag.
        m_timer.reset();
        releaseDisplaySleepAssertion();
    } else if (m_settings.autoAdvance) {
        startSlideTimer();
        acquireDisplaySleepAssertion();
    }
}

void SlideshowViewModel::increaseInterval()
{
    // Counts from the bounded interval in use, not from the stored number, and stops at the
    // maximum.
    const double interval = std::min(maximumSlideDuration, m_slideDuration + 1.0);
    SlideshowSettings changedSettings = m_settings;
    changedSettings.defaultDuration = interval;
    // Has to come before the restart: it derives the new `m_slideDuration`, which the timer is
    // scheduled with.
    setSettings(std::move(changedSettings));
    saveSettingsUnlessTransient();
    restartTimerIfNeeded();
}

void SlideshowViewModel::decreaseInterval()
{
    // At the minimum the interval stays put, but an unpaused auto-advancing slide still starts
    // over.
    const double interval = std::max(minimumSlideDuration, m_slideDuration - 1.0);
    SlideshowSettings changedSettings = m_settings;
    changedSettings.defaultDuration = interval;
    setSettings(std::move(changedSettings));
    saveSettingsUnlessTransient();
    restartTimerIfNeeded();
}

void SlideshowViewModel::setDisplayMode(SlideshowDisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    const SlideshowDisplayMode old = m_displayMode;
    // Stored before the timer is started below, because `startSlideTimer` refuses to run in any
    // mode but standard.
    publish(m_displayMode, mode, Field::displayMode);
    if (mode == SlideshowDisplayMode::collage) {
        // Sets the flag alone; `togglePause` would also deal with the slide timer, which the
        // collage does not use.
        assignPaused(false);
        acquireDisplaySleepAssertion();
        m_timer.reset(); // the wall changes on its own tick
        return;
    }
    // Only a slideshow that has just left the collage can go back to it; `loadAndStart` withdraws
    // the offer.
    if (old == SlideshowDisplayMode::collage)
        publish(m_canReturnToCollage, true, Field::canReturnToCollage);
    if (m_settings.autoAdvance && !m_isPaused)
        startSlideTimer();
}

void SlideshowViewModel::setCollageLayout(CollageLayout layout)
{
    if (layout != m_collageLayout)
        publish(m_collageLayout, layout, Field::collageLayout);
}

void SlideshowViewModel::showItemFromCollage(const QUuid& itemId)
{
    const auto found = std::find_if(m_images.begin(), m_images.end(),
                                    [&](const ImageItem& item) { return item.id == itemId; });
    if (found == m_images.end())
        return;
    // The item is made current and shown while the collage is still the mode, so the standard view
    // opens on the chosen photo. The mode change then starts its slide timer, if auto-advance is
    // on.
    setCurrentIndex(static_cast<int>(found - m_images.begin()));
    showImmediately(ImageItem(*found));
    setDisplayMode(SlideshowDisplayMode::standard);
}

void SlideshowViewModel::sendCollageWallStep(CollageWallStep step)
{
    if (m_displayMode == SlideshowDisplayMode::collage)
        emit collageWallSteps(step);
}

// ---------------------------------------------------------------- transitions and Ken Burns

void SlideshowViewModel::show(const ImageItem& item, TransitionDirection direction)
{
    resolveRealFilename(item);
    m_transition.show(item, direction);
}

void SlideshowViewModel::showImmediately(const ImageItem& item, std::optional<TransitionStyle> style)
{
    m_transition.showImmediately(item, style);
}

void SlideshowViewModel::startKenBurns(TransitionStyle style) { m_transition.startKenBurns(style); }

void SlideshowViewModel::captureOutgoingKenBurns() { m_transition.captureOutgoingKenBurns(); }

void SlideshowViewModel::resetKenBurns() { m_transition.resetKenBurns(); }

SlideshowTransition::Timing SlideshowViewModel::transitionTiming() const
{
    // Matched to the fields of `Timing` by position. It passes the bounded interval, not the
    // stored one, and is read anew on each call, so a changed setting reaches a transition that
    // settles later.
    return {m_settings.transitionStyle, m_settings.transitionDuration, m_slideDuration, m_zoom.level};
}

void SlideshowViewModel::announce(TransitionField field) { emit transitionChanged(field); }

void SlideshowViewModel::toggleCrossFade()
{
    const TransitionStyle configured = m_settings.transitionStyle;
    if (configured != TransitionStyle::none) {
        // Remembered so that a second toggle brings the same style back: Ken Burns goes to none
        // and returns to Ken Burns. If no style was switched off here before, the cross-fade is
        // used.
        m_transitionStyleBeforeToggleOff = configured;
        setTransitionStyle(TransitionStyle::none);
    } else {
        setTransitionStyle(m_transitionStyleBeforeToggleOff.value_or(TransitionStyle::crossFade));
    }
}

void SlideshowViewModel::setTransitionStyle(TransitionStyle style)
{
    if (m_settings.transitionStyle == style)
        return;
    SlideshowSettings changedSettings = m_settings;
    changedSettings.transitionStyle = style;
    setSettings(std::move(changedSettings));
    // Showing the current photo again applies the choice without waiting for the next slide: a
    // drift under way is reset, and Ken Burns can start a new one.
    if (const ImageItem* item = currentItem())
        showImmediately(ImageItem(*item));
    revealControls();
}

// ---------------------------------------------------------------- viewer adjustments

double SlideshowViewModel::minimumZoomLevel() const
{
    return SlideshowZoom::minimumLevel(m_settings.preventZoomOutPast1x);
}

double SlideshowViewModel::smartZoomLevel() const
{
    return SlideshowZoom::within(m_settings.smartZoomLevel, SlideshowSettings().smartZoomLevel, minimumZoomLevel());
}

void SlideshowViewModel::zoomIn()
{
    setZoomLevel(m_zoom.levelIn());
    revealControls();
}

void SlideshowViewModel::zoomOut()
{
    setZoomLevel(m_zoom.levelOut(minimumZoomLevel()));
    revealControls();
}

void SlideshowViewModel::resetZoom()
{
    resetZoomAfterAdvance();
    revealControls();
}

void SlideshowViewModel::cycleImageScaling()
{
    SlideshowSettings changedSettings = m_settings;
    // Three steps lead back to the start. The next `loadAndStart` returns to fitting the screen
    // unless the settings are transient.
    switch (changedSettings.imageScaling) {
    case ImageScalingMode::fitToScreen: changedSettings.imageScaling = ImageScalingMode::fillScreen; break;
    case ImageScalingMode::fillScreen: changedSettings.imageScaling = ImageScalingMode::actualSize; break;
    case ImageScalingMode::actualSize: changedSettings.imageScaling = ImageScalingMode::fitToScreen; break;
    }
    setSettings(std::move(changedSettings));
    saveSettingsUnlessTransient();
}

void SlideshowViewModel::toggleFullScreen()
{
    setFullScreen(!m_isFullScreen);
    // Named, so that each window toggles once however many slideshows toggled together.
    m_services.notifications.post(slideshow_notification::toggleFullScreen, slideshow_notification::addressedTo(m_id));
    // Entering full screen starts the countdown that hides the controls. Leaving it shows them
    // again, and the pending countdown is cancelled so that it cannot hide them afterwards.
    if (m_isFullScreen) {
        restartControlHideTimer();
    } else {
        publish(m_showControls, !m_services.host->isKioskMode(), Field::showControls);
        if (m_controlHideTimer)
            m_controlHideTimer->cancel();
    }
}

void SlideshowViewModel::revealControls()
{
    // A kiosk never shows the controls, and no countdown is needed there.
    if (m_services.host->isKioskMode()) {
        publish(m_showControls, false, Field::showControls);
        return;
    }
    publish(m_showControls, true, Field::showControls);
    restartControlHideTimer();
}

void SlideshowViewModel::restartControlHideTimer()
{
    // A negative delay would hide the controls at once; one that is no number uses the default.
    double delay = m_settings.controlHideDelay;
    if (std::isnan(delay))
        delay = SlideshowSettings().controlHideDelay;
    // Replacing the timer starts the delay over, so the controls stay until the viewer has been
    // idle for its full length.
    m_controlHideTimer = m_services.scheduler.schedule(
        platform::Seconds(std::max(0.0, delay)), platform::Repeat::once,
        [this] { publish(m_showControls, false, Field::showControls); });
}

void SlideshowViewModel::restartControlHideTimerIfVisible()
{
    if (m_showControls)
        restartControlHideTimer();
}

void SlideshowViewModel::acquireDisplaySleepAssertion() { m_powerManagement.preventDisplaySleep(); }

void SlideshowViewModel::releaseDisplaySleepAssertion() { m_powerManagement.allowDisplaySleep(); }

QString SlideshowViewModel::displayName(const ImageItem& item) const
{
    if (item.hasCloudSource()) {
        // The real name is known only once `resolveRealFilename` has had its answer; until then
        // the relative path stands in.
        if (const auto found = m_realFilenameCache.find(item.cloudSource->imageId); found != m_realFilenameCache.end())
            return QString::fromStdString(found->second);
        return QString::fromStdString(item.relativePath);
    }
    return QString::fromStdString(item.url.filename().string());
}

void SlideshowViewModel::resolveRealFilename(const ImageItem& item)
{
    // A name already in the cache is not asked for again.
    if (!item.cloudSource || m_realFilenameCache.count(item.cloudSource->imageId))
        return;
    // Copied along with a guarded pointer because the answer may arrive later, when the item or
    // this view model is gone.
    const std::string imageId = item.cloudSource->imageId;
    QPointer<SlideshowViewModel> self(this);
    m_services.host->realFilename(imageId, [self, imageId](std::optional<std::string> name) {
        SlideshowViewModel* viewModel = self.data();
        // A missing name is not cached, so the next time the photo is shown the host is asked once
        // more.
        if (!viewModel || !name)
            return;
        viewModel->m_realFilenameCache[imageId] = *name;
        const ImageItem* current = viewModel->currentItem();
        // The slideshow may have moved on by the time the answer comes. The name is cached in any
        // case, but announced only while its photo is still the current one.
        if (current && current->cloudSource && current->cloudSource->imageId == imageId)
            viewModel->publish(viewModel->m_currentImageRealFilename, name, Field::currentImageRealFilename);
    });
}

} // namespace engine
