/*
 * Writes one bundle: a pipeline checks the request, digests the sources, fills a staging folder in
 * the destination and moves it to its final name. Workers read and encode the sources, while their
 * results are added in source order by a single step that alone touches the shared reports, items
 * and counts. Problems with single sources become reports; a failure that ends the export travels
 * as an exception or a stopped result, and is turned into a failed result after the staging folder
 * has been dealt with. The stages must run in order, as each relies on members the one before has
 * filled.
 */
#include "DisplayEngine/Bundle/BundleWriter.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleHash.h"
#include "DisplayEngine/Bundle/BundleManifestMapper.h"
#include "DisplayEngine/Bundle/BundlePlayerPayload.h"
#include "DisplayEngine/Bundle/BundleSizeEstimator.h"
#include "Platform/IsoDate.h"
#include "DisplayEngine/Bundle/BundleWriteError.h"
#include "DisplayEngine/Bundle/BundleWriterFiles.h"
#include "DisplayEngine/Bundle/BundleWriterItems.h"
#include "DisplayEngine/Bundle/BundleWriterSources.h"
#include "DisplayEngine/Bundle/BundleWriterStaging.h"
#include "Platform/InOrderWork.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"

#include <QThread>
#include <QUuid>

#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <thread>
#include <map>
#include <stdexcept>

namespace engine::BundleWriter {
namespace fs = std::filesystem;

namespace {

// Holds the full product of two 64-bit numbers, which randomBelow needs; __extension__ keeps
// pedantic builds from warning about the non-standard type.
__extension__ typedef unsigned __int128 UInt128;

// Every whole number below 2^53 is exact in a double, so a seed survives a reader that keeps JSON
// numbers as doubles.
constexpr std::uint64_t seedBound = std::uint64_t(1) << 53;
// How often the count line hears of a source still being copied, and from what size on: a
// smaller one is written in a moment.
constexpr std::chrono::milliseconds progressInterval(200);
// 4 << 20 is 4,194,304 bytes; a source with fewer bytes to copy sends no part-way progress.
constexpr std::int64_t followedBytes = std::int64_t(4) << 20;

const platform::Logger& bundleWriterLog()
{
    // Never destroyed: a worker may log as the process ends.
    static const platform::Logger& logger = *new platform::Logger("BundleWriter");
    return logger;
}

// Fills eight bytes from the kernel's random source. The loop is there because getrandom may hand
// over fewer bytes than asked for; each round asks only for the rest.
std::uint64_t randomBits()
{
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof value - filled, 0);
        if (got < 0) {
            // A signal came before any byte was delivered: filled is unchanged, so the same
            // request is simply made again.
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("The system's random source failed: ") + std::strerror(errno));
        }
        filled += std::size_t(got);
    }
    return value;
}

// Adds both parts before converting, which also holds for dates before 1970: -2 s with 500,000,000
// ns gives -1.5 s.
platform::TimePoint timePoint(const statx_timestamp& stamp)
{
    return platform::TimePoint(std::chrono::duration_cast<platform::TimePoint::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

// Size and dates of a source; the reason in words when they cannot be read.
struct SourceAttributes {
    std::int64_t bytes = 0;
    // Absent when the file system does not supply it, which is common for the creation date.
    std::optional<platform::TimePoint> created;
    std::optional<platform::TimePoint> modified;
};

// Follows symbolic links, so the size and dates are those of the file a link leads to. The problem
// text is set only when nothing is returned.
std::optional<SourceAttributes> readAttributes(const fs::path& file, std::string& problem)
{
    struct statx status {};
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &status) != 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    SourceAttributes attributes;
    attributes.bytes = std::int64_t(status.stx_size);
    // The mask tells which fields were really filled in. Without this test a missing date would be
    // taken from a zeroed field and read as 1 January 1970.
    if (status.stx_mask & STATX_BTIME)
        attributes.created = timePoint(status.stx_btime);
    if (status.stx_mask & STATX_MTIME)
        attributes.modified = timePoint(status.stx_mtime);
    return attributes;
}

// Said when the manifest would outgrow what every reader accepts.
std::string manifestTooLargeMessage(const std::string& detail)
{
    // The "64 MB" is written out by hand beside the computed number, so it has to change together
    // with maxManifestBytes.
    return "Too many items for one bundle: its list of items (bundle.json) would be larger than the " +
           std::to_string(BundleFormat::maxManifestBytes) + " bytes (64 MB) a player can open (" + detail +
           "). Export fewer items, or split them into several bundles.";
}

// What one item's step counted, added to the export's counts.
void addItemCounts(BundleWriteResult& total, const BundleWriteResult& item)
{
    // Duplicates, items written and player bytes are missing here because digestSources, finish
    // and copyPlayerPayload set them directly on the total. A new count made per item must be
    // added here, or it is lost.
    total.assetFilesWritten += item.assetFilesWritten;
    total.assetBytesWritten += item.assetBytesWritten;
    total.originalsWritten += item.originalsWritten;
    total.originalBytesWritten += item.originalBytesWritten;
    total.videoPosterUnavailableCount += item.videoPosterUnavailableCount;
    total.videoPosterFallbackCount += item.videoPosterFallbackCount;
    total.animatedDowngradedCount += item.animatedDowngradedCount;
    total.undecodableSourceCount += item.undecodableSourceCount;
}

// Called after digesting has failed, to find words for it by trying again. A file that is regular
// and opens now can only have failed while it was being read, hence the last sentence.
std::string unreadableReason(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return error ? error.message() : "It is not a regular file.";
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::strerror(errno);
    return "It could not be read to the end.";
}

// Where a folder lives: its device and its place on it.
struct FolderIdentity {
    // A path alone is not enough: after an unmount the same path can still lead to the empty mount
    // point, which has another device number.
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// Gives nothing for a path that is missing, cannot be examined or is not a folder.
std::optional<FolderIdentity> identityOf(const fs::path& folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return FolderIdentity{status.st_dev, status.st_ino};
}

// Counts the blocks open to ordinary users, not those reserved for root, in units of the fragment
// size. A failed query counts as no room, which makes bytesMissing report the larger figure.
std::int64_t freeBytes(const fs::path& folder)
{
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0)
        return 0;
    return std::int64_t(status.f_bavail) * std::int64_t(status.f_frsize);
}

// The destination's own errors, as staff would name them; nothing for a failure of another kind.
std::optional<BundleDestinationFault> faultOf(const std::error_code& error)
{
    // The cases below are errno values and have that meaning only in the generic category; an
    // error from another category names no fault.
    if (!error || error.category() != std::generic_category())
        return std::nullopt;
    switch (error.value()) {
    // A used-up quota looks the same as a full disk to whoever has to make room.
    case ENOSPC:
    case EDQUOT:
        return BundleDestinationFault::full;
    case EROFS:
        return BundleDestinationFault::readOnly;
    // A missing path counts as the destination having gone, since the writer's own paths lie
    // inside it.
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
    case ESHUTDOWN:
        return BundleDestinationFault::gone;
    // A bundle that fails confirm also lands here, because confirm throws io_error, which is EIO.
    case EIO:
    case EUCLEAN:
    case EBADMSG:
    case EREMOTEIO:
    case ETIMEDOUT:
        return BundleDestinationFault::failing;
    // Others, such as a refused permission, still fail the export with their message, but without
    // a named destination fault.
    default:
        return std::nullopt;
    }
}

// One export, run once: its members are filled stage by stage and moved out at the end. An empty
// m_staging means there is nothing to clean up, and reports leave through the first result built
// from them.
class Pipeline {
public:
    // The request and both callbacks are kept by reference, so they must outlive the pipeline;
    // write() ensures this by running it within a single expression.
    Pipeline(const BundleWriteRequest& request, platform::TimePoint created, const ProgressFunction& progress,
             const CancellationTest& isCancelled)
        : m_request(request), m_created(created), m_progress(progress), m_isCancelled(isCancelled)
    {
    }

    BundleWriteResult run();

private:
    // The progress function may be empty, in which case nothing is sent.
    void send(BundleWritePhase phase, std::int64_t completed, std::int64_t total,
              std::optional<std::string> item = std::nullopt, double itemDone = 0) const
    {
        if (m_progress)
            m_progress(BundleWriteProgress{phase, completed, total, std::move(item), itemDone});
    }
    // An empty test means the export cannot be stopped. Copies on several workers may ask at once,
    // so the caller's test must allow calls from different threads.
    bool cancelled() const { return m_isCancelled && m_isCancelled(); }
    // Asked between two stretches of a long copy, so that a Stop during a video on a slow stick
    // is heard within a second rather than once the whole file is written.
    void stopIfCancelled() const
    {
        if (cancelled())
            throw BundleWriteStopped();
    }
    // Moves the reports out, so a second call would carry none; writeItems has to put them back
    // for that reason.
    BundleWriteResult fail(BundleWriteErrorCode code, std::string message)
    {
        return BundleWriteResult::failure(code, std::move(message), std::move(m_reports));
    }
    // A failure once the staging folder may exist: it is removed, the destination's fault is
    // named and whatever of this export stays in the destination is listed.
    BundleWriteResult failAndClean(BundleWriteErrorCode code, std::string message, const std::error_code& cause = {});
    bool destinationStillThere() const
    {
        // False as well when no identity was ever taken. A folder deleted and made again under the
        // same name does not normally match, as its inode differs.
        return m_destinationIdentity && identityOf(m_request.destinationDirectory) == m_destinationIdentity;
    }
    // Meaningful only while the staging folder is still there, as its size is part of the sum.
    std::int64_t bytesMissing() const;
    // Throws unless the folder holds the bundle as written: the manifest reads back byte for
    // byte, every asset it lists is there with its size, and so are the logo and the player.
    void confirm(const fs::path& folder, const std::string& manifestBytes, const BundleManifest& manifest) const;
    // Checks the request, digests the sources and makes the staging folder.
    std::optional<BundleWriteResult> stage();
    // Every source's assets into the staging folder; stops when cancelled or nothing was usable.
    std::optional<BundleWriteResult> writeItems();
    // Player, logo, manifest and read-me, then the staging folder into its final place.
    BundleWriteResult finish();
    std::optional<BundleWriteResult> digestSources(const std::vector<fs::path>& sources);
    BundleManifest manifest(std::vector<BundleItem> items, std::optional<std::vector<BundlePlayerEntry>> players,
                            const std::optional<std::string>& logoPath, const BundlePlaybackPreferences& playback) const;

    const BundleWriteRequest& m_request;
    platform::TimePoint m_created;
    const ProgressFunction& m_progress;
    const CancellationTest& m_isCancelled;
    std::vector<BundleWriteReport> m_reports;
    // One record for each distinct content that could be read, in source order; the indexes used
    // in writeItems refer to this list.
    std::vector<SourceRecord> m_records;
    // Empty until makeStagingFolder has returned; from then on a failure must either remove this
    // folder or list it as left behind.
    fs::path m_staging;
    std::vector<BundleItem> m_items;
    // The running totals; on success this object itself becomes the result.
    BundleWriteResult m_counters;
    // Taken in stage just before anything is written, and compared against later to tell a
    // vanished destination from a failing one.
    std::optional<FolderIdentity> m_destinationIdentity;
    // Kept apart from m_items because finish moves that list into the manifest, while bytesMissing
    // may still need the number afterwards.
    std::size_t m_itemsAdded = 0;
    // Tells bytesMissing that the bytes written for items are final and need no scaling up.
    bool m_itemsDone = false;
    // Never more than the manifest's bytes: lets the item pass stop as soon as it is too large.
    std::size_t m_manifestBytesAtLeast = 0;
    // The cores this process may run on, not the machine's: under a narrower affinity more
    // threads than cores only take turns.
    const unsigned m_threads =
        m_request.workerThreads > 0 ? m_request.workerThreads : unsigned(std::max(1, QThread::idealThreadCount()));
};

// read works on one source and touches no member, so it can run on many threads. record takes the
// results in source order and alone changes the reports, counts and records; this keeps the choice
// between duplicates the same on any number of threads.
std::optional<BundleWriteResult> Pipeline::digestSources(const std::vector<fs::path>& sources)
{
    struct Digested {
        std::optional<SourceAttributes> attributes;
        std::optional<std::string> digest;
        std::string problem;
    };
    const auto read = [&](std::size_t index) {
        const fs::path& source = sources[index];
        Digested digested;
        digested.attributes = readAttributes(source, digested.problem);
        if (digested.attributes) {
            // Hashes the whole content, and only once the attributes could be read; either failure
            // leaves the digest absent and a reason in problem.
            digested.digest = BundleHash::sha256File(source);
            if (!digested.digest)
                digested.problem = unreadableReason(source);
        }
        return digested;
    };

    std::map<std::string, std::string> firstByDigest;
    std::optional<BundleWriteResult> stopped;
    const auto total = std::int64_t(sources.size());
    const auto record = [&](std::size_t index, Digested& digested) {
        const fs::path& source = sources[index];
        const std::string name = source.filename().string();
        if (cancelled()) {
            // Returning false ends the run, and stopped carries the reason out. Nothing is in the
            // destination yet, so plain fail is enough.
            stopped = fail(BundleWriteErrorCode::cancelled, "Cancelled.");
            return false;
        }
        // The index is the number of sources before this one: three sources send 0, 1 and 2 of 3.
        send(BundleWritePhase::hashing, std::int64_t(index), total, name);
        // An unreadable source does not end the export. If all of them are unreadable, the records
        // stay empty and writeItems reports that nothing could be exported.
        if (!digested.digest) {
            m_reports.emplace_back(BundleWriteReportCode::sourceUndecodable,
                                   name + " could not be read: " + digested.problem, source.string());
            return true;
        }
        // The first source in order is kept. With A, B and C alike, the reports for B and C both
        // name A, and the duplicate count is 2.
        if (const auto first = firstByDigest.find(*digested.digest); first != firstByDigest.end()) {
            m_reports.emplace_back(BundleWriteReportCode::duplicateSourceMerged,
                                   name + " has the same content as " + first->second + "; exported once.",
                                   source.string());
            ++m_counters.duplicateSourceCount;
            return true;
        }
        firstByDigest.emplace(*digested.digest, name);
        const SourceAttributes& attributes = *digested.attributes;
        // The short id is only a part of the identity: two different digests may share one, which
        // stage settles once all records are known.
        m_records.push_back(SourceRecord{source, attributes.bytes, attributes.created, attributes.modified,
                                         *digested.digest, BundleHash::shortId(*digested.digest)});
        return true;
    };
    platform::runInOrder<Digested>(sources.size(), m_threads, read, record);
    return stopped;
}

// Called twice: by writeItems without items, to learn the size of the frame around them, and by
// finish for the real manifest. Each call draws a new bundle id, so only the one made in finish
// ever reaches the bundle.
BundleManifest Pipeline::manifest(std::vector<BundleItem> items, std::optional<std::vector<BundlePlayerEntry>> players,
                                  const std::optional<std::string>& logoPath,
                                  const BundlePlaybackPreferences& playback) const
{
    const bool originals = m_request.resolvedIncludeOriginals();
    BundleManifest manifest;
    manifest.format = std::string(BundleFormat::formatIdentifier);
    manifest.formatVersion = BundleFormat::formatVersion;
    manifest.minReaderVersion = BundleFormat::minReaderVersion;
    manifest.bundleId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    // An empty title counts as none, so the folder name is used for both.
    manifest.title = m_request.title && !m_request.title->empty() ? *m_request.title : m_request.bundleFolderName;
    manifest.createdUtc = platform::IsoDate::format(m_created);
    manifest.createdBy = BundleCreatedBy{m_request.appName, m_request.appVersion,
                                         std::string(BundleFormat::writerPlatform), BundleFormat::writerVersion};
    manifest.flavor = std::string(enumText(m_request.flavor));
    // Without originals the field is left unset instead of being written as false, and the counts
    // of originals below are left out in the same way.
    if (originals)
        manifest.includeOriginals = true;
    BundleCounts counts;
    counts.items = std::int64_t(items.size());
    counts.assetFiles = m_counters.assetFilesWritten;
    counts.assetBytes = m_counters.assetBytesWritten;
    if (originals) {
        counts.originalFiles = m_counters.originalsWritten;
        counts.originalBytes = m_counters.originalBytesWritten;
    }
    manifest.counts = counts;
    BundleDerivatives derivatives;
    derivatives.tiers.emplace();
    for (const auto& tier : BundleFormat::tiers)
        derivatives.tiers->push_back(
            BundleTier{std::string(tier.name), std::int64_t(tier.targetLongEdge), std::string(tier.directory)});
    // These three are fixed statements to the reader about the assets; a change in how derivatives
    // are made must be matched here.
    derivatives.filtersBakedIn = false;
    derivatives.orientationBakedIn = true;
    derivatives.metadataStripped = true;
    manifest.derivatives = derivatives;
    manifest.playback = BundleManifestMapper::playbackJSON(playback);
    manifest.display = BundleManifestMapper::displayJSON(m_request.display);
    manifest.players = std::move(players);
    if (m_request.branding)
        manifest.branding = BundleManifestMapper::brandingJSON(*m_request.branding, logoPath);
    manifest.items = std::move(items);
    return manifest;
}

// The stage step runs outside the try because it cleans up after its own destination errors;
// whatever else it throws is caught in write(). From writeItems on, a staging folder exists, so
// each exception goes through failAndClean.
BundleWriteResult Pipeline::run()
{
    if (auto stopped = stage())
        return std::move(*stopped);
    try {
        if (auto stopped = writeItems())
            return std::move(*stopped);
        return finish();
    } catch (const BundleWriteStopped& stopped) {
        // No cause is passed on, so a stop never names a destination fault.
        return failAndClean(BundleWriteErrorCode::cancelled, stopped.what());
    } catch (const BundleWriteError& error) {
        bundleWriterLog().error(std::string("Export failed: ") + error.what());
        // This handler must stand before the general one, which would also match but would lose
        // the destination's error code.
        return failAndClean(BundleWriteErrorCode::writeFailed, error.what(), error.destinationError());
    } catch (const std::exception& error) {
        bundleWriterLog().error(std::string("Export failed: ") + error.what());
        return failAndClean(BundleWriteErrorCode::writeFailed, error.what());
    }
}

// Works in a fixed order: name the fault, measure the missing room, build the result, and only
// then remove the staging folder. Removing it earlier would spoil the measurement.
BundleWriteResult Pipeline::failAndClean(BundleWriteErrorCode code, std::string message, const std::error_code& cause)
{
    std::optional<BundleDestinationFault> fault = faultOf(cause);
    // A stick pulled out can show up as an input/output error or a missing path. If the folder is
    // no longer the one seen at the start, each such fault becomes "gone".
    if (fault && !destinationStillThere())
        fault = BundleDestinationFault::gone;
    const std::int64_t missing = fault == BundleDestinationFault::full ? bytesMissing() : 0;
    BundleWriteResult result = fail(code, std::move(message));
    if (fault)
        result.destinationProblem = BundleDestinationProblem{*fault, m_request.destinationDirectory, missing};
    if (m_staging.empty())
        return result;
    // A stick unmounted keeps the staging folder on it, out of reach; a folder removed from a
    // stick still there took the staging folder with it.
    const fs::path& destination = m_request.destinationDirectory;
    // Tells a deleted folder from an unmounted stick. If /media/stick/Export was deleted, its
    // parent is still on the recorded device and the stick can be reached. If the stick was
    // unmounted, /media/stick is now a plain folder on another device.
    const auto parent = identityOf(destination.parent_path());
    const bool outOfReach = !destinationStillThere() &&
                            !(m_destinationIdentity && parent && parent->device == m_destinationIdentity->device);
    // Out of reach, removal is not even tried: the path no longer leads to the stick. The folder
    // is listed, as it may still be there.
    if (outOfReach || !removeStaging(m_staging))
        result.leftBehind.push_back(m_staging);
    if (outOfReach)
        return result;
    // An earlier bundle that a failed replace could not put back keeps its place aside.
    const auto finalName = finalFolderName(destination, m_request.bundleFolderName);
    // A listing error ends the search quietly, as the export has already failed for another
    // reason; what was found so far stays in the result.
    std::error_code error;
    for (fs::directory_iterator entry(destination, error), end; finalName && !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // rfind with position 0 tests for a prefix: for "Mum" it matches names starting with
        // "Mum.replaced". The bundle test keeps other folders of such a name off the list.
        if (name.rfind(*finalName + ".replaced", 0) == 0 && isExistingBundle(entry->path()))
            result.leftBehind.push_back(entry->path());
    }
    return result;
}

// Combines two figures for the whole bundle, the estimate and a projection from what was really
// written, and takes the larger.
std::int64_t Pipeline::bytesMissing() const
{
    // What the bundle needs: the estimate the sheet showed, or more where the items written so
    // far came out larger than it allowed for, counted against what is written and still free.
    const BundleSizeEstimate estimate = BundleSizeEstimator::estimate(m_request);
    std::int64_t needed = estimate.totalBytes();
    if (m_itemsAdded > 0) {
        const double itemBytes = double(m_counters.assetBytesWritten + m_counters.originalBytesWritten);
        // Scales the bytes so far up to all records: 200 MB after 4 of 10 gives 500 MB. Once the
        // pass is over this would overstate the need, because sources without an item still count
        // as records.
        const double items = m_itemsDone ? itemBytes : itemBytes * double(m_records.size()) / double(m_itemsAdded);
        needed = std::max(needed, std::int64_t(items) + estimate.playerBytes + estimate.manifestBytes);
    }
    // What is already staged needs no more room: 700 MB needed, 450 MB staged and 200 MB free
    // leaves 50 MB missing. Never negative, even if room was freed in the meantime.
    return std::max<std::int64_t>(0, needed - itemByteSize(m_staging) - freeBytes(m_request.destinationDirectory));
}

// Reports a mismatch by throwing, so returning normally is what confirms the bundle.
void Pipeline::confirm(const fs::path& folder, const std::string& manifestBytes, const BundleManifest& manifest) const
{
    const auto unconfirmed = [&](const fs::path& file, const std::string& why) {
        // The io_error code makes failAndClean name the destination as failing, or as gone if the
        // folder has vanished too.
        throw BundleWriteError("The bundle did not read back as written: " + why + " (" + file.string() + ")",
                               std::make_error_code(std::errc::io_error));
    };
    std::string readBack;
    // The read has the same limit that writeManifest kept to, so an intact manifest always fits.
    if (const auto error = platform::readFileBounded(folder / BundleFormat::manifestFileName,
                                                     BundleFormat::maxManifestBytes, readBack))
        unconfirmed(folder / BundleFormat::manifestFileName, error.message());
    if (readBack != manifestBytes)
        unconfirmed(folder / BundleFormat::manifestFileName, "its list of items differs");
    const auto expectSize = [&](const fs::path& file, std::optional<std::int64_t> bytes) {
        std::error_code error;
        // Does not follow links: a symbolic link in place of an asset is refused even if it leads
        // to a good file.
        const auto status = fs::symlink_status(file, error);
        if (error || status.type() != fs::file_type::regular)
            unconfirmed(file, error ? error.message() : "missing");
        const auto size = fs::file_size(file, error);
        if (error)
            unconfirmed(file, error.message());
        // Without an expected size only the presence of a regular file is checked.
        if (bytes && std::int64_t(size) != *bytes)
            unconfirmed(file, std::to_string(size) + " bytes instead of " + std::to_string(*bytes));
    };
    // Stands in when the manifest has no list, so that the loop can run over a reference without
    // copying the items.
    const std::vector<BundleItem> noItems;
    for (const auto& item : manifest.items ? *manifest.items : noItems)
        if (item.assets)
            for (const auto& [key, asset] : *item.assets)
                if (asset.path)
                    expectSize(folder / *asset.path, asset.bytes);
    // The manifest is not asked for the size of the read-me or the logo, so these are checked for
    // presence only.
    if (m_request.writeReadme)
        expectSize(folder / BundleFormat::readmeFileName, std::nullopt);
    if (manifest.branding && manifest.branding->logoAsset)
        expectSize(folder / *manifest.branding->logoAsset, std::nullopt);
    std::error_code error;
    const fs::path player = folder / m_request.playerEntryFileName;
    // The player's entry may be a file, a folder or a link, so only its absence is an error here.
    if (manifest.players && fs::symlink_status(player, error).type() == fs::file_type::not_found)
        unconfirmed(player, "missing");
}

// The cheap checks come first and the destination is written to last, so a refused request or an
// empty source list leaves nothing behind and needs no cleaning.
std::optional<BundleWriteResult> Pipeline::stage()
{
    const BundleWriteRequest& request = m_request;
    // The name becomes one folder in the destination: anything that is not a plain folder
    // name is refused before anything is written.
    if (const auto problem = folderNameProblem(request.bundleFolderName))
        return fail(BundleWriteErrorCode::destinationUnwritable, "Could not prepare the destination: " + *problem);
    if (request.flavor == BundleFlavor::withPlayer) {
        std::error_code error;
        // A payload folder that cannot be examined is treated like a missing one.
        if (!request.playerPayloadDirectory || !fs::is_directory(*request.playerPayloadDirectory, error))
            return fail(BundleWriteErrorCode::playerPayloadMissing,
                        "A with-player export needs the portable player, but it could not be found.");
        if (request.playerReaderCapabilityVersion < BundleFormat::minReaderVersion)
            return fail(BundleWriteErrorCode::playerTooOldForBundle,
                        "The bundled player reads format version " +
                            std::to_string(request.playerReaderCapabilityVersion) + ", but this bundle requires " +
                            std::to_string(BundleFormat::minReaderVersion) +
                            ". Refusing to write a stick whose own player would reject it.");
    }

    send(BundleWritePhase::scanning, 0, 0);
    const auto sources = scanSources(request);
    if (sources.empty())
        return fail(BundleWriteErrorCode::noSourceMedia, "No supported media found in the sources.");
    if (auto stopped = digestSources(sources))
        return stopped;
    // Needs the complete list of records, and must be done before writeItems, whose workers read
    // the records at the same time.
    extendCollidingIds(m_records, m_reports);

    // The destination is taken as it is now: it is never made, and one that stops being this
    // folder on this device (a stick unmounted, a folder removed) is gone.
    m_destinationIdentity = identityOf(request.destinationDirectory);
    // Runs before this export has a staging folder of its own, so there is nothing of this export
    // for it to find.
    removeInterruptedLeftovers(request.destinationDirectory, request.bundleFolderName);
    try {
        // A missing destination is put into the form of a system error, so that the handler below
        // names the fault "gone" like any other vanished folder.
        if (!m_destinationIdentity)
            throwIfFailed(std::make_error_code(std::errc::no_such_file_or_directory), request.destinationDirectory);
        m_staging = makeStagingFolder(request.destinationDirectory, request.bundleFolderName);
        // Made before the workers start, so no two of them have to create the same tier folder.
        for (const auto& tier : BundleFormat::tiers)
            makeFolderIn(m_staging, std::string(tier.directory));
    } catch (const BundleWriteError& error) {
        // A staging folder already made stays, marked, for the next export to remove.
        std::optional<BundleDestinationFault> fault = faultOf(error.destinationError());
        // The same rule as in failAndClean: a fault on a folder that is no longer the recorded one
        // means the destination has gone.
        if (fault && !destinationStillThere())
            fault = BundleDestinationFault::gone;
        BundleWriteResult result = fail(BundleWriteErrorCode::destinationUnwritable,
                                        std::string("Could not prepare the destination: ") + error.what());
        if (fault)
            result.destinationProblem = BundleDestinationProblem{*fault, request.destinationDirectory, 0};
        if (!m_staging.empty() && fs::exists(m_staging))
            result.leftBehind.push_back(m_staging);
        return result;
    }
    return std::nullopt;
}

// Workers each write one source's assets into the staging folder, while add collects the finished
// ones in source order and waiting reports on the one still being copied.
std::optional<BundleWriteResult> Pipeline::writeItems()
{
    const BundleWriteRequest& request = m_request;
    // Either both tools come from the request or a default fills the gap; the shared pointers keep
    // them alive until the last worker is done.
    std::shared_ptr<BundleDerivativeEncoding> encoder = request.derivativeEncoder;
    if (!encoder)
        encoder = std::make_shared<ImageIODerivativeEncoder>();
    std::shared_ptr<BundleVideoSourcing> videoSource = request.videoSource;
    if (!videoSource)
        videoSource = std::make_shared<AVFoundationVideoSource>();

    // Each source is written on its own with its own reports and counts; they are added up in
    // source order, so the bundle is the same on one thread as on many.
    struct Written {
        // Empty when the source gave no usable derivative; its reports and counts are still
        // collected.
        std::optional<BundleItem> item;
        std::vector<BundleWriteReport> reports;
        BundleWriteResult counters;
    };
    const bool originals = request.resolvedIncludeOriginals();
    // The bytes of each source copied so far, so that a long video on a slow stick is seen to
    // move while it is copied, not only once it is done.
    std::vector<std::atomic<std::int64_t>> copied(m_records.size());
    // Runs on a worker, and writes only to its own Written and its own slot in copied. The slots
    // are atomic because waiting reads them during the copy.
    const auto writeOne = [&](std::size_t index) {
        Written written;
        written.item = writeItemAssets(m_records[index], request, m_staging, *encoder, *videoSource, written.reports,
                                       written.counters, originals, [&copied, index, this](std::int64_t bytes) {
                                           copied[index] += bytes;
                                           // Leaves the copy by an exception, since a callback has
                                           // no other way to end it early.
                                           stopIfCancelled();
                                       });
        return written;
    };

    const auto records = std::int64_t(m_records.size());
    // The size of a manifest without items, player or logo, and with all counts at zero. Adding
    // the text of each item keeps the sum at or below the final size, so going over the limit is
    // certain proof; writeManifest makes the exact test.
    m_manifestBytesAtLeast = manifest({}, std::nullopt, std::nullopt, request.playback).jsonData().size();
    std::optional<BundleWriteResult> stopped;
    // The source last seen part-way, and how far.
    std::size_t percentOf = m_records.size();
    int percentSent = 0;
    // The only place that changes the shared members during the pass, so none of them needs a
    // lock.
    const auto add = [&](std::size_t index, Written& written) {
        if (cancelled()) {
            stopped = fail(BundleWriteErrorCode::cancelled, "Cancelled.");
            return false;
        }
        // One seen part-way is now whole, so the bar never goes back.
        send(BundleWritePhase::writingDerivatives, std::int64_t(m_items.size()), records,
             m_records[index].url.filename().string(), index == percentOf ? 1.0 : 0.0);
        std::move(written.reports.begin(), written.reports.end(), std::back_inserter(m_reports));
        // Added even without an item, as a source that could not be decoded has counts of its own.
        addItemCounts(m_counters, written.counters);
        if (written.item) {
            m_manifestBytesAtLeast += BundleManifest::itemTextBytes(*written.item);
            m_items.push_back(std::move(*written.item));
            ++m_itemsAdded;
        }
        // Stops here instead of encoding the remaining sources for a manifest that could not be
        // written.
        if (m_manifestBytesAtLeast > BundleFormat::maxManifestBytes) {
            stopped = fail(BundleWriteErrorCode::writeFailed,
                           manifestTooLargeMessage("reached at item " + std::to_string(m_items.size()) + " of " +
                                                   std::to_string(records)));
            return false;
        }
        return true;
    };
    // Called at the progress interval while the next source in order is unfinished.
    const auto waiting = [&](std::size_t index) {
        const std::int64_t planned = copiedBytesOf(m_records[index], originals);
        if (planned < followedBytes)
            return;
        // Capped at 1 in case more bytes were copied than planned. The size test above also rules
        // out a division by zero.
        const double done = std::min(1.0, double(copied[index].load()) / double(planned));
        // Whole percents: a fast copy sends no more than a hundred reports.
        const int percent = int(done * 100);
        // For 50 of 80 MiB the percentage is 62; it is sent once, and again only when it has grown
        // to 63. Another source is compared with zero only, so it may start lower than the last
        // one ended.
        if (percent == 0 || (index == percentOf && percent <= percentSent))
            return;
        percentOf = index;
        percentSent = percent;
        send(BundleWritePhase::writingDerivatives, std::int64_t(m_items.size()), records,
             m_records[index].url.filename().string(), done);
    };
    platform::runInOrder<Written>(m_records.size(), m_threads, writeOne, add, waiting, progressInterval);
    // The stopped result was built by plain fail, which leaves the staging folder standing;
    // failAndClean builds a second one that also clears it away.
    if (stopped) {
        // The reports went into the stopped result already.
        BundleWriteResult result = failAndClean(*stopped->errorCode(), stopped->errorMessage().value_or(""));
        result.reports = std::move(stopped->reports);
        return result;
    }
    // Reached with no records at all, too, when every source failed to be read.
    if (m_items.empty())
        return failAndClean(BundleWriteErrorCode::noSourceMedia,
                            "Nothing could be exported: no source file produced a usable derivative.");
    m_itemsDone = true;
    return std::nullopt;
}

// The player and logo come before the manifest because it names them, and the marker goes only
// once everything is written. Failures are thrown, and run cleans up after them.
BundleWriteResult Pipeline::finish()
{
    const BundleWriteRequest& request = m_request;
    const bool withPlayer = request.flavor == BundleFlavor::withPlayer;
    const auto records = std::int64_t(m_records.size());
    // Taken now because m_items is empty once it has been moved into the manifest.
    const auto written = std::int64_t(m_items.size());

    std::optional<std::vector<BundlePlayerEntry>> players;
    if (withPlayer) {
        send(BundleWritePhase::copyingPlayer, written, records);
        // Progress is not followed here; the callback serves only to hear a stop during the copy.
        players = copyPlayerPayload(request, m_staging, m_counters, [this](std::int64_t) { stopIfCancelled(); });
    }
    std::optional<std::string> logoPath;
    if (request.branding)
        logoPath = copyLogo(*request.branding, m_staging);
    send(BundleWritePhase::writingManifest, written, records);

    BundlePlaybackPreferences playback = request.playback;
    // A random order without a seed gets one now, so that the manifest and the result carry the
    // same number. A seed chosen in the request is kept.
    if (playback.sort == BundleSort::random && !playback.shuffleSeed)
        playback.shuffleSeed = makeShuffleSeed();
    m_counters.shuffleSeed = playback.sort == BundleSort::random ? playback.shuffleSeed : std::optional<std::int64_t>();
    m_counters.itemsWritten = written;

    const BundleManifest finished = manifest(std::move(m_items), std::move(players), logoPath, playback);
    // Kept for confirm to compare with the file. writeManifest serialises the same object again,
    // so jsonData must give identical bytes each time.
    const std::string manifestBytes = finished.jsonData();
    writeManifest(finished, m_staging / BundleFormat::manifestFileName);
    if (request.writeReadme)
        writeReadme(finished, m_staging / BundleFormat::readmeFileName, withPlayer);
    send(BundleWritePhase::finalizing, written, records);

    // Looked up only now, so that names taken during a long export are seen. Nothing is returned
    // when all numbered names are in use.
    const auto finalName = finalFolderName(request.destinationDirectory, request.bundleFolderName);
    if (!finalName)
        throw BundleWriteError("Every folder name from '" + request.bundleFolderName + "' to '" +
                               request.bundleFolderName + " " + std::to_string(maxNameNumber) + "' is already taken.");
    std::error_code error;
    const fs::path marker = m_staging / BundleFormat::stagingMarkerFileName;
    // The marker is what shows a folder to be unfinished, so it must be gone before the folder
    // gets its final name.
    fs::remove(marker, error);
    throwIfFailed(error, marker);
    const fs::path finalFolder = request.destinationDirectory / *finalName;
    // "Finished" is said of the bundle under its final name, as the stick now holds it.
    const bool replaced =
        moveIntoPlace(m_staging, finalFolder, [&] { confirm(finalFolder, manifestBytes, finished); });
    // Moved only after the last step that can throw; before that, a failure still needs the
    // reports in m_reports.
    m_counters.reports = std::move(m_reports);
    return BundleWriteResult::success(finalFolder, replaced, std::move(m_counters));
}

} // namespace

// The last net for exceptions that run() does not catch itself, such as one thrown while scanning;
// the reports gathered by then are lost with the pipeline.
BundleWriteResult write(const BundleWriteRequest& request, platform::TimePoint created, const ProgressFunction& progress,
                        const CancellationTest& isCancelled)
{
    try {
        return Pipeline(request, created, progress, isCancelled).run();
    } catch (const std::exception& error) {
        bundleWriterLog().error(std::string("Export failed: ") + error.what());
        return BundleWriteResult::failure(BundleWriteErrorCode::writeFailed, error.what(), {});
    }
}

// Multiplies a random 64-bit number by n and returns the upper half of the product, which lies in
// 0 to n - 1. Some products are drawn again, since 2^64 is rarely a multiple of n and a few
// results would otherwise come up more often.
std::uint64_t randomBelow(std::uint64_t n)
{
    if (n == 0)
        throw std::invalid_argument("randomBelow needs a positive bound");
    UInt128 product = UInt128(randomBits()) * n;
    auto low = std::uint64_t(product);
    // The threshold is always below n, so this test spares most calls the slow division. For n = 6
    // the threshold is 4: a lower half of 0 to 3 is redrawn, which leaves every result equally
    // likely.
    if (low < n) {
        const std::uint64_t threshold = (0 - n) % n;  // (2^64 - n) mod n
        while (low < threshold) {
            product = UInt128(randomBits()) * n;
            low = std::uint64_t(product);
        }
    }
    return std::uint64_t(product >> 64);
}

// Gives 0 to 2^53 - 1. As the bound is a power of two, the threshold is 0 and nothing is ever
// redrawn.
std::int64_t makeShuffleSeed()
{
    return std::int64_t(randomBelow(seedBound));
}

// Makes the exact size test before touching the file; a manifest of exactly the limit is still
// accepted. That error carries no code, as the destination is not to blame.
void writeManifest(const BundleManifest& manifest, const fs::path& file)
{
    const std::string data = manifest.jsonData();
    if (data.size() > BundleFormat::maxManifestBytes)
        throw BundleWriteError(manifestTooLargeMessage(std::to_string(data.size()) + " bytes"));
    // A missing folder is an error here, so a staging folder that has vanished is noticed and not
    // made anew.
    throwIfFailed(platform::writeFileAtomically(file, data, platform::MissingFolder::fail), file);
}

// Expects the payload directory to be set, which stage has checked. Returns the one entry for the
// manifest and stores the bytes copied in the result.
std::vector<BundlePlayerEntry> copyPlayerPayload(const BundleWriteRequest& request, const fs::path& staging,
                                                 BundleWriteResult& result, const BytesCopied& copied)
{
    // Both names become folder or file names inside the bundle.
    for (const std::string* name : {&request.playerPlatform, &request.playerEntryFileName})
        if (const auto problem = folderNameProblem(*name))
            throw BundleWriteError("The player's name '" + *name + "' cannot be used as a file name.");
    const std::string payloadDir = std::string(BundleFormat::playerDirectory) + "/" + request.playerPlatform;
    const fs::path payloadCopy = staging / payloadDir;
    const fs::path entry = *request.playerPayloadDirectory / request.playerEntryFileName;
    std::error_code error;
    // Looks at the entry itself without following a link, while the folder test on the next line
    // does follow it.
    const bool hasEntry = fs::symlink_status(entry, error).type() != fs::file_type::not_found;
    const bool entryIsFolder = hasEntry && fs::is_directory(entry, error);

    // The player's bytes go once into the bundle, beside "bundle.json" where it looks for the
    // bundle; its platform folder gets everything else and a launcher that starts that copy.
    std::int64_t bytes = 0;
    makeFolderIn(staging, payloadDir);
    std::vector<std::string> names;
    for (fs::directory_iterator item(*request.playerPayloadDirectory, error), end; !error && item != end;
         item.increment(error))
        names.push_back(item->path().filename().string());
    // Thrown without an error code because the payload is not on the destination, so no fault may
    // be named there.
    if (error)
        throw BundleWriteError(describeFileError(error, *request.playerPayloadDirectory));
    // Directory order is unspecified; sorting makes the copy run in the same order each time.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // The entry is left for the block below, which puts it at the top of the bundle.
        if (name == request.playerEntryFileName)
            continue;
        const fs::path from = *request.playerPayloadDirectory / name;
        bytes += fs::is_directory(from, error) ? copyTree(from, payloadCopy / name, copied)
                                               : copyFileChecked(from, payloadCopy / name, copied);
    }
    // Without an entry there is no top-level copy and no launcher, and confirm later finds the
    // player missing.
    if (hasEntry) {
        const fs::path topLevel = staging / request.playerEntryFileName;
        if (fs::symlink_status(topLevel, error).type() != fs::file_type::not_found) {
            fs::remove_all(topLevel, error);
            throwIfFailed(error, topLevel);
        }
        bytes += entryIsFolder ? copyTree(entry, topLevel, copied) : copyFileChecked(entry, topLevel, copied);

        // For an entry called "app", a plain file gets its launcher at "app" in the platform
        // folder, and a folder entry gets it at "app/app".
        const fs::path forwarder = entryIsFolder ? payloadCopy / request.playerEntryFileName / request.playerEntryFileName
                                                 : payloadCopy / request.playerEntryFileName;
        if (entryIsFolder)
            makeFolderIn(payloadCopy, request.playerEntryFileName);
        throwIfFailed(platform::writeFileAtomically(
                          forwarder, BundlePlayerPayload::forwardingLauncher(request.playerEntryFileName, entryIsFolder),
                          platform::MissingFolder::fail),
                      forwarder);
        // Mode 0755, so that anyone can start the launcher. The error is not examined, so a file
        // system that refuses modes does not end the export.
        fs::permissions(forwarder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                       | fs::perms::others_read | fs::perms::others_exec, error);
        // The launcher counts as well, so the total covers both places the player's files went to.
        bytes += itemByteSize(forwarder);
    }
    result.playerBytesWritten = bytes;
    BundlePlayerEntry player;
    player.platform = request.playerPlatform;
    player.entry = request.playerEntryFileName;
    player.payloadDir = payloadDir;
    player.playerVersion = request.playerVersion;
    player.readerCapabilityVersion = request.playerReaderCapabilityVersion;
    player.bytes = bytes;
    return {player};
}

} // namespace engine::BundleWriter
