/*
 * Counts a source's media into a MediaCounts delivered through a future. A folder is walked on a
 * worker, which fulfils the promise when the walk ends; a photo library record needs no walk, so
 * its future is ready on return.
 */
#include "DisplayEngine/Unshipped/MediaCountScanner.h"

#include "DisplayEngine/Core/MediaExtensions.h"
#include "Platform/Tasks.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace engine {

namespace {
MediaCounts countFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    MediaCounts counts;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return counts;
    // An error part-way ends the walk but keeps what was counted up to then.
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            break;
        const fs::path& path = walk->path();
        const std::string extension = lowercasedPathExtension(path);
        // Tested before the videos and by extension alone, so an empty image file still counts.
        if (supportedImageExtensions().contains(extension)) {
            ++counts.images;
        } else if (VideoExtensions::tier(extension)) {
            // Only a file known to be empty is unreadable; a size that cannot be read
            // (a folder named like a video, say) still counts as a video.
            std::error_code sizeError;
            const auto size = fs::file_size(path, sizeError);
            if (!sizeError && size == 0)
                counts.unreadableVideoNames.push_back(path.filename().string());
            else
                ++counts.videos;
        }
    }
    return counts;
}
} // namespace

std::future<MediaCounts> MediaCountScanner::countMedia(const std::filesystem::path& folder,
                                                      platform::ThreadTaskQueue& workers)
{
    // A promise can only be moved; sharing it keeps the task copyable and the promise alive until
    // the worker sets it.
    auto promise = std::make_shared<std::promise<MediaCounts>>();
    auto future = promise->get_future();
    workers.run([folder, promise] { promise->set_value(countFolder(folder)); }, platform::TaskPriority::background);
    return future;
}

std::future<MediaCounts> MediaCountScanner::countMedia(const StorageFolder& photoLibraryFolder)
{
    MediaCounts counts;
    // Clamped while still 64 bits wide, so 3,000,000,000 becomes INT_MAX instead of wrapping; no
    // count gives 0.
    counts.images = static_cast<int>(std::clamp<std::int64_t>(photoLibraryFolder.imageCount.value_or(0), INT_MIN, INT_MAX));
    std::promise<MediaCounts> promise;
    promise.set_value(counts);
    return promise.get_future();
}

} // namespace engine
