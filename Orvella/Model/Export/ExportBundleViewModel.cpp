/*
 * Drives one export from the choice of a destination to its result. A destination is inspected,
 * then the size estimate and the capacity verdict are worked out, and `canExport` reads that
 * verdict. `startExport` freezes the choices into a request and hands the write to `ExportWrites`;
 * reports come back through `setProgress` and the result through `finish`, which settles the stage
 * as finished or failed. The model and the write share one cancellation object, which is how
 * `cancel` reaches a running write. The remaining functions turn the engine's progress and results
 * into sentences.
 */
#include "Orvella/Model/Export/ExportBundleViewModel.h"

#include "DisplayEngine/Bundle/BundleWriter.h"
#include "Orvella/Model/Branding/EngineBranding.h"
#include "Orvella/Model/CountText.h"
#include "Orvella/Model/Export/ExportDestination.h"
#include "Orvella/Model/Export/ExportWrites.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace orvella {

namespace {

constexpr const char* slideshowTitle = "Slideshow";
constexpr const char* nothingLeftBehind = " Nothing was left behind.";

// The destination as staff chose it: its folder name (a stick's own name where it is mounted).
std::string placeName(const std::filesystem::path& destination)
{
    // A path with a trailing slash has an empty file name, so "/media/stick/" goes through its
    // parent "/media/stick" and gives "stick".
    const std::filesystem::path folder = destination.has_filename() ? destination : destination.parent_path();
    const std::string name = folder.filename().string();
    // A bare root such as "/" has no folder name at all, so the whole path is shown instead.
    return name.empty() ? folder.string() : name;
}

// What went wrong on the destination, in staff's words.
std::string problemSentence(const engine::BundleDestinationProblem& problem)
{
    const std::string place = placeName(problem.destination);
    switch (problem.fault) {
    case engine::BundleDestinationFault::full:
        // The amount is mentioned only when it is known to be above zero; otherwise the shorter
        // sentence below is used.
        if (problem.bytesMissing > 0)
            return "There isn’t enough room on " + place + ": about " + ByteCountText::format(problem.bytesMissing) +
                   " more is needed. Free some space there or choose another destination, then export again.";
        return "There isn’t enough room on " + place +
               ". Free some space there or choose another destination, then export again.";
    case engine::BundleDestinationFault::readOnly:
        return place + " is read-only, so the slideshow couldn’t be saved there. Unlock the stick or choose "
                       "another destination, then export again.";
    case engine::BundleDestinationFault::gone:
        return place + " was removed during the export, so the slideshow isn’t on it. Put it back and export again.";
    case engine::BundleDestinationFault::failing:
        // Leaves the switch for the closing sentence, which also serves as the function's last
        // return.
        break;
    }
    return place + " reported errors while the slideshow was being saved, so it may be damaged. Try another stick.";
}

// Whether anything of the export stayed in the destination, and where.
std::string leftBehindSentence(const engine::BundleWriteResult& result)
{
    if (result.leftBehind.empty())
        return nothingLeftBehind;
    std::string names;
    for (const auto& folder : result.leftBehind)
        names += (names.empty() ? "" : ", ") + folder.filename().string();
    // One place is named for all the folders, taken from the first; `front` is valid because the
    // empty list returned above.
    const std::filesystem::path where = result.leftBehind.front().parent_path();
    const bool gone =
        result.destinationProblem && result.destinationProblem->fault == engine::BundleDestinationFault::gone;
    // With the destination removed, staff cannot delete anything there now, so this sentence gives
    // no path to go to.
    if (gone)
        return " An unfinished copy (" + names + ") may still be on it; the next export there removes it.";
    return " An unfinished copy (" + names + ") was left in " + where.string() + "; you can delete it.";
}

// Both endings bring their own leading space and punctuation: a count of 1 with " item, " gives "1
// item, ", while 0 and 2 take the plural.
std::string counted(std::int64_t count, const std::string& one, const std::string& many)
{
    return CountText::format(count) + (count == 1 ? one : many);
}

// Empty text counts as blank too, because `all_of` is true for an empty range.
bool isBlank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace

ExportBundleViewModel::ExportBundleViewModel(ExportSnapshot snapshot, OrvellaExportEnvironment environment,
                                             QObject* parent)
    : QObject(parent), m_snapshot(std::move(snapshot)), m_environment(std::move(environment))
{
    // The payload is looked up before the first estimate, since `includesPlayer` and the estimate
    // both depend on it. Without a locator the export holds media only.
    if (m_environment.locatePlayerPayload)
        m_playerPayloadURL = m_environment.locatePlayerPayload();
    destinationChanged();
    // Needed although `destinationChanged` can also estimate: with no destination yet it returns
    // early, and the sheet would open without an estimate.
    refreshEstimate();
}

ExportBundleViewModel::~ExportBundleViewModel() = default;

// An empty value clears the choice. A write already running is not redirected, because it works
// from its own copy of the request.
void ExportBundleViewModel::setDestination(std::optional<Path> destination)
{
    m_destination = std::move(destination);
    destinationChanged();
    emit changed();
}

std::optional<std::string> ExportBundleViewModel::destinationName() const
{
    if (!m_destination)
        return std::nullopt;
    const Path folder = m_destination->has_filename() ? *m_destination : m_destination->parent_path();
    return folder.filename().string();
}

// The stage never goes back to configuring once an export has started, so one model runs at most
// one export; trying again takes a new model.
bool ExportBundleViewModel::canExport() const
{
    return m_stage == Stage::configuring && m_destination && !m_snapshot.items.empty() &&
           m_capacity.severity != ExportCapacitySeverity::blocked;
}

// The file in hand counts as a part of one item: 3 completed, 0.5 of the current one and a total
// of 10 give 0.35. Nothing is returned while the total is still zero, as it is right after the
// start.
std::optional<double> ExportBundleViewModel::progressFraction() const
{
    if (!m_progress || m_progress->total <= 0)
        return std::nullopt;
    return std::min(1.0, (double(m_progress->completed) + m_progress->currentItemDone) / double(m_progress->total));
}

std::string ExportBundleViewModel::phaseLabel() const
{
    // Checked first because the write keeps reporting phases until it notices the request to stop,
    // and those would hide it.
    if (isStopping())
        return "Stopping…";
    if (!m_progress)
        return "Preparing…";
    switch (m_progress->phase) {
    case engine::BundleWritePhase::scanning:
        return "Looking through the photos…";
    case engine::BundleWritePhase::hashing:
        return "Checking for duplicates…";
    case engine::BundleWritePhase::writingDerivatives:
        return "Writing photos…";
    case engine::BundleWritePhase::copyingOriginals:
        return "Copying original files…";
    case engine::BundleWritePhase::copyingPlayer:
        return "Adding the player…";
    case engine::BundleWritePhase::writingManifest:
    case engine::BundleWritePhase::finalizing:
        break;
    }
    return "Finishing up…";
}

std::optional<std::string> ExportBundleViewModel::progressCountText() const
{
    if (!m_progress || m_progress->total <= 0)
        return std::nullopt;
    std::string text = CountText::format(m_progress->completed) + " of " + CountText::format(m_progress->total);
    if (m_progress->currentItem)
        text += " — " + *m_progress->currentItem;
    // A long video is seen to move while it is copied.
    if (m_progress->currentItem && m_progress->currentItemDone > 0)
        text += " (" + CountText::format(std::int64_t(m_progress->currentItemDone * 100)) + "%)";
    return text;
}

void ExportBundleViewModel::destinationChanged()
{
    if (!m_destination) {
        m_destinationInfo.reset();
        // No destination means no verdict on room; `canExport` still refuses, since it asks for a
        // destination itself.
        m_capacity = ExportCapacityAssessment::ok();
        m_replaceNotice.reset();
        emit changed();
        return;
    }
    // The facts must be read before `refreshEstimate`, which ends in a capacity check against
    // them.
    m_destinationInfo = m_environment.inspect(*m_destination);
    // The folder name comes from the same call as in `makeRequest`, so the notice is about the
    // folder the write will use.
    m_replaceNotice = m_environment.replacementNotice(*m_destination, ExportDestination::folderName(slideshowTitle));
    refreshEstimate();
}

// Works without a destination, as it needs only the snapshot's files and the player payload. The
// capacity follows from the estimate, so it is worked out again each time.
void ExportBundleViewModel::refreshEstimate()
{
    std::vector<Path> sources;
    sources.reserve(m_snapshot.items.size());
    for (const engine::ImageItem& item : m_snapshot.items)
        sources.push_back(item.url);
    m_estimate = m_environment.estimate(sources, true, includesPlayer() ? m_playerPayloadURL : std::nullopt);
    refreshCapacity();
}

void ExportBundleViewModel::refreshCapacity()
{
    m_capacity = m_destinationInfo ? ExportCapacityAssessment::assess(m_estimate, *m_destinationInfo)
                                   : ExportCapacityAssessment::ok();
    // The last step of a destination change, so listeners are told once the facts, the estimate
    // and the verdict belong together.
    emit changed();
}

// Only the destination is checked here; an empty item list still gives a request, and it is
// `canExport` that holds such an export back.
std::optional<engine::BundleWriteRequest> ExportBundleViewModel::makeRequest() const
{
    if (!m_destination)
        return std::nullopt;
    const std::string title = slideshowTitle;
    engine::BundleWriteRequest request(*m_destination, ExportDestination::folderName(title));
    request.title = title;
    request.appName = m_snapshot.appName;
    request.appVersion = m_snapshot.appVersion;
    request.includeVideos = m_snapshot.plan.includeVideos;
    for (const engine::ImageItem& item : m_snapshot.items)
        request.sourceFiles.push_back(item.url);
    request.playback = playbackPreferences(m_snapshot.plan);
    request.branding = bundleBrandingInput(m_snapshot.branding, m_snapshot.storageFolder);
    // The flavor and the payload folder are set as a pair, so a request for media only never
    // carries a player folder.
    if (includesPlayer()) {
        request.flavor = engine::BundleFlavor::withPlayer;
        request.playerPayloadDirectory = m_playerPayloadURL;
    } else {
        request.flavor = engine::BundleFlavor::mediaOnly;
        request.playerPayloadDirectory.reset();
    }
    return request;
}

engine::BundlePlaybackPreferences ExportBundleViewModel::playbackPreferences(const EnginePlan& plan)
{
    engine::BundlePlaybackPreferences preferences;
    // Any mode other than collage is exported as the standard display.
    preferences.mode = plan.mode == PresetDisplayMode::collage ? engine::SlideshowDisplayMode::collage
                                                               : engine::SlideshowDisplayMode::standard;
    preferences.collageLayout = plan.layout;
    preferences.intervalSeconds = plan.photoSeconds;
    preferences.autoAdvance = true;
    preferences.loop = true;
    preferences.reshuffleOnLoop = false;
    // Only a shuffled order carries a seed, requested anew at each call; the other orders clear
    // it.
    switch (plan.order) {
    case PhotoOrder::shuffled:
        preferences.sort = engine::BundleSort::random;
        preferences.shuffleSeed = engine::BundleWriter::makeShuffleSeed();
        break;
    case PhotoOrder::chronological:
        preferences.sort = engine::BundleSort::created;
        preferences.shuffleSeed.reset();
        break;
    case PhotoOrder::byName:
        preferences.sort = engine::BundleSort::sequential;
        preferences.shuffleSeed.reset();
        break;
    }
    // A transition of 0 seconds turns the crossfade off, while 0.8 turns it on and is passed along
    // as its length.
    preferences.crossfade = plan.transitionSeconds > 0;
    preferences.transitionSeconds = plan.transitionSeconds;
    preferences.showImageInfo = false;
    preferences.showProgress = false;
    // Starts from the engine's own flow defaults and takes over only the tile cycling from the
    // plan.
    preferences.flow = engine::BundleFlowPreferences{};
    preferences.flow.autoCycleTiles = plan.cycleTiles;
    return preferences;
}

// The first line is always there, for instance "1 item, 5 MB on disk."; each later line appears
// only when its count is above zero.
std::vector<std::string> ExportBundleViewModel::summary(const engine::BundleWriteResult& result)
{
    std::vector<std::string> lines;
    const std::string size = ByteCountText::format(result.totalBytesWritten());
    lines.push_back(counted(result.itemsWritten, " item, ", " items, ") + size + " on disk.");
    if (result.originalsWritten > 0)
        lines.push_back("Includes " + counted(result.originalsWritten, " original file (", " original files (") +
                        ByteCountText::format(result.originalBytesWritten) + ").");
    if (result.duplicateSourceCount > 0)
        lines.push_back(counted(result.duplicateSourceCount, " duplicate photo was stored once.",
                                " duplicate photos were stored once."));
    if (result.undecodableSourceCount > 0)
        lines.push_back(counted(result.undecodableSourceCount, " file couldn’t be read and was left out.",
                                " files couldn’t be read and were left out."));
    if (result.videoPosterFallbackCount > 0)
        lines.push_back(counted(result.videoPosterFallbackCount, " video used a backup frame for the preview image.",
                                " videos used a backup frame for the preview image."));
    if (result.videoPosterUnavailableCount > 0)
        lines.push_back(counted(result.videoPosterUnavailableCount,
                                " video couldn’t produce a preview image on this computer and was left out.",
                                " videos couldn’t produce a preview image on this computer and were left out."));
    if (result.animatedDowngradedCount > 0)
        lines.push_back(counted(result.animatedDowngradedCount, " animated image was stored as a still frame.",
                                " animated images were stored as a still frame."));
    return lines;
}

std::string ExportBundleViewModel::failureText(const engine::BundleWriteResult& result)
{
    // A destination problem comes before the error code because it can name the place and say what
    // to do about it.
    if (result.destinationProblem)
        return problemSentence(*result.destinationProblem) + leftBehindSentence(result);
    // Unlike `leftBehindSentence` alone, this stays empty when nothing remains, so the messages
    // that append it don't add that nothing was left behind.
    const std::string leftovers = result.leftBehind.empty() ? "" : leftBehindSentence(result);
    if (result.errorCode()) {
        switch (*result.errorCode()) {
        case engine::BundleWriteErrorCode::noSourceMedia:
            return "There’s nothing to export yet. Choose a folder with photos first." + leftovers;
        case engine::BundleWriteErrorCode::destinationUnwritable:
            return "Couldn’t write to that folder. Choose another destination and try again." + leftovers;
        case engine::BundleWriteErrorCode::playerPayloadMissing:
            return "The portable player files are missing from this copy of Orvella, so the slideshow couldn’t be "
                   "exported with a player.";
        case engine::BundleWriteErrorCode::playerTooOldForBundle:
            return "The portable player in this copy of Orvella is too old to play this slideshow.";
        case engine::BundleWriteErrorCode::cancelled:
            return "Export cancelled." + leftBehindSentence(result);
        case engine::BundleWriteErrorCode::writeFailed:
            // Has no sentence of its own: it goes on to the engine's message, or to the general
            // one when that is absent or blank.
            break;
        }
    }
    const std::optional<std::string>& message = result.errorMessage();
    if (message && !isBlank(*message))
        return *message + leftBehindSentence(result);
    return "The export didn’t finish." + leftBehindSentence(result);
}

void ExportBundleViewModel::startExport()
{
    if (!canExport())
        return;
    std::optional<engine::BundleWriteRequest> request = makeRequest();
    if (!request)
        return;
    // A fresh object for this write: a `cancel` called before the start has marked the old one and
    // would otherwise stop the new export at once.
    m_cancellation = std::make_shared<ExportCancellation>();
    m_stage = Stage::exporting;
    // A total of zero leaves the fraction and the count text empty until the first real report.
    m_progress = engine::BundleWriteProgress{engine::BundleWritePhase::scanning, 0, 0, std::nullopt};
    emit changed();

    // Opened before the write is handed over and closed at the very end of `done`.
    std::function<void()> endAccess = m_environment.beginDestinationAccess(*m_destination);
    // Becomes null when the model is destroyed, so the callbacks below can outlive the sheet and
    // test it before each use.
    const QPointer<ExportBundleViewModel> self(this);
    // Read now because the next statement moves the request into the closure.
    const bool withPlayer = request->flavor == engine::BundleFlavor::withPlayer;
    // The closure owns its request, a copy of the write function and a share of the cancellation,
    // so the worker needs none of the model's members.
    auto work = [write = m_environment.write, request = std::move(*request), cancellation = m_cancellation, self] {
        const auto progress = [self](const engine::BundleWriteProgress& report) {
            ExportWrites::report([self, report] {
                if (self)
                    self->setProgress(report);
            });
        };
        return write(request, progress, *cancellation);
    };
    // The ending runs even when the sheet closed meanwhile: the player still gets its execute
    // bits and the destination's access is still ended.
    auto done = [self, endAccess = std::move(endAccess), clear = m_environment.clearQuarantine,
                 withPlayer](engine::BundleWriteResult result) {
        // Runs before `finish`, so whoever reacts to `ended` finds this step already done. A
        // failed export or one without a player skips it.
        if (!result.errorCode() && result.bundleURL() && withPlayer && clear)
            clear(*result.bundleURL());
        if (self)
            self->finish(result);
        // Comes last, since the step above and the listeners of `ended` may still use the
        // destination. It is held by the closure, not the model, so it works even if a listener
        // deletes the model.
        if (endAccess)
            endAccess();
    };
    ExportWrites::run(m_cancellation, std::move(work), std::move(done));
}

void ExportBundleViewModel::cancel()
{
    // The state is compared before and after, so a second call, or one outside a running export,
    // signals nothing.
    const bool before = isStopping();
    m_cancellation->cancel();
    if (isStopping() != before)
        emit changed();
}

// The cancellation stays marked after the write has ended; the stage check keeps a finished or
// failed export from still counting as stopping.
bool ExportBundleViewModel::isStopping() const { return m_stage == Stage::exporting && m_cancellation->isCancelled(); }

void ExportBundleViewModel::setProgress(const engine::BundleWriteProgress& progress)
{
    // A report that arrives after the result is dropped, so it cannot change the progress of an
    // ended export.
    if (m_stage != Stage::exporting)
        return;
    m_progress = progress;
    emit changed();
}

void ExportBundleViewModel::finish(const engine::BundleWriteResult& result)
{
    // Success needs both no error code and a bundle location; a result with neither is treated as
    // failed and still gets a sentence.
    if (!result.errorCode() && result.bundleURL()) {
        m_exportedBundleURL = result.bundleURL();
        m_finishedDestinationText = "Saved in " + result.bundleURL()->string() + ".";
        m_summaryLines = summary(result);
        m_stage = Stage::finished;
    } else {
        m_failureMessage = failureText(result);
        m_stage = Stage::failed;
    }
    // The stage and its texts are set before either signal, so listeners to both read the final
    // state.
    emit changed();
    emit ended();
}

} // namespace orvella
