#include "DisplayEngine/Bundle/BundleSizeEstimator.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundlePlayerPayload.h"
#include "DisplayEngine/Core/MediaExtensions.h"

namespace engine {
namespace fs = std::filesystem;

std::int64_t BundleSizeEstimate::totalWithMargin() const
{
    return std::int64_t(double(totalBytes()) * BundleSizeEstimator::safetyMargin);
}

bool BundleSizeEstimate::exceedsTestedItemCount() const
{
    return itemCount() > BundleFormat::testedItemCount;
}

namespace BundleSizeEstimator {

BundleSizeEstimate estimate(const std::vector<fs::path>& sources, bool includeOriginals,
                            const std::optional<fs::path>& playerPayload, const std::string& playerEntryFileName)
{
    BundleSizeEstimate estimate;
    for (const auto& source : sources) {
        std::error_code error;
        const auto size = fs::file_size(source, error);
        if (error)
            continue;
        const auto bytes = std::int64_t(size);
        estimate.sourceBytes += bytes;
        if (VideoExtensions::tier(lowercasedPathExtension(source))) {
            ++estimate.videoCount;
            estimate.videoBytes += bytes;
        } else {
            ++estimate.imageCount;
        }
        estimate.derivativeBytes += derivativeAllowance;
        if (includeOriginals)
            estimate.originalBytes += bytes;
    }
    if (playerPayload) {
        // The payload once, and the launcher that stands for it in its platform folder.
        estimate.playerBytes = folderBytes(*playerPayload);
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
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code sizeError;
        // A link to a file counts as the file it names: that is what the copy holds.
        if (entry->is_regular_file(sizeError)) {
            const auto size = entry->file_size(sizeError);
            total += sizeError ? 0 : std::int64_t(size);
        }
    }
    return total;
}

} // namespace BundleSizeEstimator

} // namespace engine
