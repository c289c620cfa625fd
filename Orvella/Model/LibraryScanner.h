#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/MediaExtensions.h"
#include "Orvella/Model/ShellConfig.h"

#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

namespace orvella {

struct LibraryScanResult {
    std::vector<engine::ImageItem> items;
    // The chosen folders that cannot be read, in list order.
    std::vector<FolderReference> missingFolders;
};

// Walks the chosen folders (and every folder inside them) for photos and, when asked, videos.
// Runs on a worker thread and touches no shared state. Outside input: only regular files
// (links followed) are taken, so a FIFO, a device or a folder named like a photo is never
// opened; linked folders are not entered, so a link cycle cannot trap the walk; hidden names
// are skipped.
class LibraryScanner {
public:
    LibraryScanner() = delete;

    // The 18 still-image extensions ("tif" is not among them).
    static const engine::ExtensionSet& stillImageExtensions();

    // `active` maps a folder's stored path to the folder held open for it; other folders are
    // reached through their bookmarks. A stop request ends the walk early with partial lists.
    static LibraryScanResult scan(const std::vector<FolderReference>& folders, bool includeVideos,
                                  const std::map<std::string, std::filesystem::path>& active,
                                  std::stop_token stop = {});

    // Whether the folder exists and its contents can be listed, as the scan needs for a chosen
    // folder; costs one open.
    static bool canRead(const std::filesystem::path& folder);

    static std::size_t photoCount(const std::vector<engine::ImageItem>& items);
    static std::size_t videoCount(const std::vector<engine::ImageItem>& items);
};

} // namespace orvella
