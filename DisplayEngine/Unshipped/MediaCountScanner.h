#pragma once

#include "DisplayEngine/Core/CloudSource.h"
#include "Platform/Tasks.h"

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace engine {

// How much media a source holds, without loading any of it.
struct MediaCounts {
    int images = 0;
    int videos = 0;     // for a folder: video files that are not empty
    int livePhotos = 0; // photo library only
    std::vector<std::string> unreadableVideoNames{}; // empty video files, in the order met

    bool operator==(const MediaCounts&) const = default;
    int unreadableVideoCount() const { return static_cast<int>(unreadableVideoNames.size()); }

    static const MediaCounts empty;
};

inline const MediaCounts MediaCounts::empty{};

// Counts by file extension only. Each count runs to completion on the process's shared workers;
// the future may be waited on from any thread, and dropping it does not wait.
class MediaCountScanner {
public:
    MediaCountScanner() = delete;

    // Everything beneath the folder, hidden files and folders included, counted on `workers`;
    // symbolic links to folders are not followed. A folder that cannot be read counts nothing.
    static std::future<MediaCounts> countMedia(const std::filesystem::path& folder, platform::ThreadTaskQueue& workers);
    // There is no photo library here: it answers as one the program may not read, with the
    // folder record's imageCount as the image count.
    static std::future<MediaCounts> countMedia(const StorageFolder& photoLibraryFolder);
};

} // namespace engine
