#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/Core/MediaExtensions.h"
#include "Orvella/Model/ShellConfig.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvella {

// What a scan found, kept compact: each folder's path once and each file's name, in one
// block of text, and a small record per file, in the order the walk met them. The engine's items (about 800 bytes each) are made
// from it only when the slideshow or the export asks for them, once, and then kept; a
// scan of a family's 100,000 files costs little more than listing the folders.
// Read and asked on one thread at a time.
class LibraryMedia {
public:
    struct Kind {
        bool isStill = false;
        std::optional<engine::VideoTier> tier;
        engine::AnimationType animation = engine::AnimationType::none;
    };

    // The files appended next lie in `folder`; `relativeStart`: where their paths below the
    // chosen folder begin.
    // Its items' ids are drawn from `ids` as they are made.
    explicit LibraryMedia(std::shared_ptr<engine::ImageItemIds> ids) : m_ids(std::move(ids)) {}

    void enterFolder(std::string_view folder, std::size_t relativeStart);
    void append(std::string_view name, const Kind& kind);

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    std::size_t photoCount() const { return m_entries.size() - m_videos; }
    std::size_t videoCount() const { return m_videos; }
    bool isVideo(std::size_t index) const { return !m_entries[index].kind.isStill; }
    std::filesystem::path url(std::size_t index) const;

    // One item per file, in walk order, its index as its original index.
    const std::vector<engine::ImageItem>& items() const;
    std::vector<engine::ImageItem>::const_iterator begin() const { return items().begin(); }
    std::vector<engine::ImageItem>::const_iterator end() const { return items().end(); }
    const engine::ImageItem& operator[](std::size_t index) const { return items()[index]; }

private:
    struct Folder {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        std::uint32_t relativeStart = 0;
    };
    struct Entry {
        std::uint32_t folder = 0;
        std::uint32_t offset = 0; // of the name
        std::uint32_t length = 0;
        Kind kind;
    };
    std::string path(const Entry& entry) const;

    std::shared_ptr<engine::ImageItemIds> m_ids;
    std::string m_text;
    std::vector<Folder> m_folders;
    std::vector<Entry> m_entries;
    bool m_folderUsed = true; // whether the last folder entered holds an entry
    std::size_t m_videos = 0;
    mutable std::shared_ptr<const std::vector<engine::ImageItem>> m_items;
};

struct LibraryScanResult {
    LibraryMedia items;
    // The chosen folders that cannot be read, in list order.
    std::vector<FolderReference> missingFolders;
    // Those of them that are there but may not be listed by this user (permissions): staff
    // need to hear that, not to reconnect a stick.
    std::vector<FolderReference> unreadableFolders;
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
    // The items made from what it found draw their ids from `ids`.
    static LibraryScanResult scan(const std::vector<FolderReference>& folders, bool includeVideos,
                                  const std::map<std::string, std::filesystem::path>& active,
                                  std::shared_ptr<engine::ImageItemIds> ids, std::stop_token stop = {});

    // Whether the folder exists and its contents can be listed, as the scan needs for a chosen
    // folder; costs one open.
    static bool canRead(const std::filesystem::path& folder);

    static std::size_t photoCount(const std::vector<engine::ImageItem>& items);
    static std::size_t videoCount(const std::vector<engine::ImageItem>& items);
    static std::size_t photoCount(const LibraryMedia& media) { return media.photoCount(); }
    static std::size_t videoCount(const LibraryMedia& media) { return media.videoCount(); }
};

} // namespace orvella
