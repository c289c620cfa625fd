/*
 * Predicts a bundle's size from its sources. A sample manifest item is built and serialized once
 * for a photo and once for a video; each readable source then adds the matching text length, a
 * fixed derivative allowance and its own bytes where the bundle copies it. The player folder is
 * summed by folderBytes and added last. Manifest bytes are kept apart from totalBytes() and have
 * their own limit check.
 */
#include "DisplayEngine/Bundle/BundleSizeEstimator.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundlePlayerPayload.h"
#include "DisplayEngine/Bundle/BundleManifest.h"
#include "Platform/IsoDate.h"
#include "DisplayEngine/Core/MediaExtensions.h"

namespace engine {
namespace fs = std::filesystem;

std::int64_t BundleSizeEstimate::totalWithMargin() const
{
    // The product is cut to whole bytes, not rounded. One photo without originals or player gives
    // 276,000 bytes, so 317,400 here. totalBytes() leaves the manifest out, so manifestBytes is
    // not in this figure.
    return std::int64_t(double(totalBytes()) * BundleSizeEstimator::safetyMargin);
}

bool BundleSizeEstimate::exceedsTestedItemCount() const
{
    return itemCount() > BundleFormat::testedItemCount;
}

bool BundleSizeEstimate::exceedsManifestLimit() const
{
    return manifestBytes > std::int64_t(BundleFormat::maxManifestBytes);
}

namespace {

// An item as the writer records it, with a nameless source and sizes of typical width; the
// source's name is added per file.
std::int64_t itemBytesWithoutName(bool video, bool originals)
{
    // Only text length counts here, so the id and digest need the right width, not real values;
    // likewise 1'000'000 below adds seven digits whatever the true size.
    const std::string id(16, '0');
    const std::string digest(64, '0');
    const auto asset = [&](std::string path, std::optional<std::int64_t> width, std::optional<std::int64_t> height) {
        BundleAsset made;
        made.path = std::move(path);
        made.width = width;
        made.height = height;
        made.bytes = 1'000'000;
        made.sha256 = digest;
        return made;
    };
    BundleItem item;
    item.id = id;
    item.mediaType = video ? "video" : "image";
    item.sourceName = "";
    item.sourceBytes = 10'000'000;
    item.sourceCreatedUtc = item.sourceModifiedUtc = platform::IsoDate::format(platform::TimePoint{});
    std::map<std::string, BundleAsset> assets;
    assets["tile"] = asset("media/tile/" + id + ".jpg", 1200, 900);
    assets["full"] = asset("media/full/" + id + ".jpg", 2160, 1620);
    if (video) {
        BundleAsset clip = asset("media/video/" + id + ".mp4", 1920, 1080);
        clip.durationSeconds = 12.5;
        clip.container = "mp4";
        clip.videoCodec = "h264";
        clip.audioCodec = "aac";
        clip.hasAudio = true;
        assets["video"] = clip;
    }
    if (originals)
        assets["original"] = asset("originals/" + id + ".jpeg", std::nullopt, std::nullopt);
    item.assets = std::move(assets);
    return std::int64_t(BundleManifest::itemTextBytes(item));
}

} // namespace

namespace BundleSizeEstimator {

BundleSizeEstimate estimate(const std::vector<fs::path>& sources, bool includeOriginals,
                            const std::optional<fs::path>& playerPayload, const std::string& playerEntryFileName)
{
    BundleSizeEstimate estimate;
    const std::int64_t photoItemBytes = itemBytesWithoutName(false, includeOriginals);
    const std::int64_t videoItemBytes = itemBytesWithoutName(true, includeOriginals);
    // Starting from the allowance means an empty source list still gives 4096 manifest bytes.
    estimate.manifestBytes = manifestAllowance;
    for (const auto& source : sources) {
        std::error_code error;
        const auto size = fs::file_size(source, error);
        if (error)
            continue;
        const auto bytes = std::int64_t(size);
        estimate.sourceBytes += bytes;
        const bool video = VideoExtensions::tier(lowercasedPathExtension(source)).has_value();
        if (video) {
            ++estimate.videoCount;
            estimate.videoBytes += bytes;
        } else {
            ++estimate.imageCount;
        }
        // The quotation marks are in the nameless item already.
        estimate.manifestBytes += (video ? videoItemBytes : photoItemBytes) +
                                  std::int64_t(BundleJSON::escape(source.filename().string()).size()) - 2;
        estimate.derivativeBytes += derivativeAllowance;
        // A video with originals is counted twice, once in videoBytes and once here: 50,000,000
        // bytes make a total of 100,276,000 with the derivative allowance.
        if (includeOriginals)
            estimate.originalBytes += bytes;
        // A photo without originals is left out however large it is, because only its derivatives
        // go into the bundle. A file of exactly fatFileSizeLimit bytes is listed.
        if ((video || includeOriginals) && bytes >= BundleFormat::fatFileSizeLimit)
            estimate.largeCopies.push_back({source, bytes});
    }
    if (playerPayload) {
        // The payload once, and the launcher that stands for it in its platform folder.
        estimate.playerBytes = folderBytes(*playerPayload);
        // Appending an empty name would yield the payload folder itself, and a launcher would then
        // be counted for it.
        if (!playerEntryFileName.empty()) {
            const fs::path entry = *playerPayload / playerEntryFileName;
            std::error_code error;
            if (fs::exists(entry, error))
                estimate.playerBytes += std::int64_t(
                    BundlePlayerPayload::forwardingLauncher(playerEntryFileName, fs::is_directory(entry, error)).size());
        }
    }
    estimate.includesOriginals = includeOriginals;
    return estimate;
}

std::int64_t folderBytes(const fs::path& folder)
{
    std::int64_t total = 0;
    std::error_code error;
    // A failed open or step sets error and ends the walk, so the sum up to that point is returned.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code sizeError;
        // A link to a file counts as the file it names: that is what the copy holds.
        if (entry->is_regular_file(sizeError)) {
            // On failure file_size returns the largest uintmax_t, which would become -1 after the
            // cast, so sizeError is checked before adding.
            const auto size = entry->file_size(sizeError);
            total += sizeError ? 0 : std::int64_t(size);
        }
    }
    return total;
}

} // namespace BundleSizeEstimator

} // namespace engine
