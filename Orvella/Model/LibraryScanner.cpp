/*
 * Turns the chosen folders into a list of image and video items in two passes. The scan locates a
 * chosen folder on disk and runs a Walk over it, which goes depth first, judges entries by name
 * and then by file type, and appends small records to a list the walks share. After the last
 * folder, makeItem builds the full item from a record and takes its path, so a record serves once.
 * With several folders, the walks also share a set of taken paths, so overlapping folders do not
 * yield the same path twice.
 */
#include "Orvella/Model/LibraryScanner.h"

#include "DisplayEngine/Core/WebPAnimationDetector.h"
#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/FolderAccessScope.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace orvella {

namespace {

// A still has no tier; a video carries the tier its extension gave it.
struct Kind {
    bool isStill = false;
    std::optional<engine::VideoTier> tier;
};

// Judged by name first, so only wanted names ever cost a stat.
std::optional<Kind> wantedKind(std::string_view name, bool includeVideos)
{
    // The last dot counts: "a.b.JPG" gives "jpg". A name without a dot, with its only dot in
    // front, or ending in one ("photo.") has no extension and is not wanted.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return std::nullopt;
    const auto extension = engine::lowercasedExtension(name.substr(dot + 1));
    if (LibraryScanner::stillImageExtensions().contains(extension))
        return Kind{true, std::nullopt};
    // Stills were settled above, so the switch decides only about names that are not stills.
    if (!includeVideos)
        return std::nullopt;
    if (const auto tier = engine::VideoExtensions::tier(extension))
        return Kind{false, tier};
    return std::nullopt;
}

// Owns one open directory stream. A failed open leaves it empty rather than throwing, so get()
// must be checked before descriptor() is used.
class DirectoryHandle {
public:
    // Folders inside are never entered through a link; the chosen folder itself may be one.
    DirectoryHandle(const std::string& path, bool followLink)
    {
        const int descriptor =
            ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        // On success fdopendir takes over the descriptor and closedir closes it later; on failure
        // it is still ours and would leak without this close.
        if (descriptor >= 0 && !(m_dir = ::fdopendir(descriptor)))
            ::close(descriptor);
    }
    ~DirectoryHandle()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    // A copy would close the same stream twice.
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    DIR* get() const { return m_dir; }
    int descriptor() const { return ::dirfd(m_dir); }

private:
    DIR* m_dir = nullptr;
};

// A file taken, kept small until the walk ends: items are large, so they are made once, in
// a list reserved to its final length.
struct Found {
    std::string path;
    // Where the part below the chosen folder begins: for root "/srv/photos" (11 characters) it is
    // 12, so "/srv/photos/a/b.jpg" yields "a/b.jpg".
    std::size_t relativeStart = 0;
    Kind kind;
};

// One walk over one chosen folder. The found list and the taken set belong to the caller and must
// outlive it.
class Walk {
public:
    // Without a taken set (one chosen folder) nothing can be reached twice: linked folders
    // are never entered.
    Walk(std::vector<Found>& found, std::unordered_set<std::string>* taken, bool includeVideos, std::stop_token stop)
        : m_found(found), m_taken(taken), m_includeVideos(includeVideos), m_stop(std::move(stop))
    {
    }

    // False when the chosen folder itself cannot be listed.
    bool run(const std::string& root)
    {
        // Pending folders as paths relative to the root ("" for the root): a deep tree costs
        // memory for names, never an open descriptor per level.
        std::vector<std::string> pending{std::string()};
        // Still true only until the root has been opened: a failure then means the chosen folder
        // is unreadable, while a later one costs just that subfolder.
        bool first = true;
        while (!pending.empty() && !m_stop.stop_requested()) {
            const std::string relative = std::move(pending.back());
            pending.pop_back();
            // An inner folder that has become a link since it was listed fails to open here and is
            // passed over.
            DirectoryHandle directory(relative.empty() ? root : root + "/" + relative, relative.empty());
            if (!directory.get()) {
                if (first)
                    return false;
                continue; // an unreadable folder inside is passed over
            }
            first = false;
            const std::string folderPath = relative.empty() ? root : root + "/" + relative;
            // Marks where this folder's children start on the stack. Listed as a, b they are
            // turned round to b, a, so a is popped first and its own subfolders come before b.
            const auto firstChild = pending.size();
            while (const dirent* entry = ::readdir(directory.get())) {
                // A stopped walk still answers true, so its folder is not reported as missing.
                if (m_stop.stop_requested())
                    return true;
                // A view into the entry, good only until the next readdir; whatever is kept must
                // be copied before that.
                const std::string_view name(entry->d_name);
                if (name.starts_with('.'))
                    continue; // hidden, and "." and ".."
                // Some file systems leave the type unknown, and only then is a stat spent on it. A
                // link is not taken for a folder here.
                if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && isFolder(directory.descriptor(), entry))) {
                    pending.push_back(relative.empty() ? std::string(name) : relative + "/" + std::string(name));
                    continue;
                }
                // Most entries are passed over: their names are never copied.
                const auto kind = wantedKind(name, m_includeVideos);
                if (!kind || !isRegularFile(directory.descriptor(), entry))
                    continue;
                std::string path;
                path.reserve(folderPath.size() + 1 + name.size());
                path.append(folderPath).append(1, '/').append(name);
                take(std::move(path), root.size() + 1, *kind);
            }
            // Folders are visited in the order they were listed.
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstChild), pending.end());
        }
        return true;
    }

private:
    static bool isFolder(int directory, const dirent* entry)
    {
        struct stat status {};
        // The link itself is examined, not its target, so a link to a folder is no folder.
        return ::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    }

    // After links: a link to a photo counts, a link to a FIFO or a folder does not.
    static bool isRegularFile(int directory, const dirent* entry)
    {
        if (entry->d_type == DT_REG)
            return true;
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            return false;
        struct stat status {};
        // Flag 0 follows the link; a dangling one fails the call and is not taken.
        return ::fstatat(directory, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
    }

    void take(std::string path, std::size_t relativeStart, const Kind& kind)
    {
        // The set compares path text. With "/p" and "/p/a" both chosen, "/p/a/x.jpg" is kept from
        // whichever folder comes first in the list, with its relative path from there.
        if (m_taken && !m_taken->insert(path).second)
            return;
        m_found.push_back({std::move(path), relativeStart, kind});
    }

    std::vector<Found>& m_found;
    std::unordered_set<std::string>* m_taken;
    bool m_includeVideos;
    std::stop_token m_stop;
};

engine::ImageItem makeItem(Found& found, std::int64_t index)
{
    // The relative path and the extension must be read before the path is moved into the url
    // below.
    std::string relative = found.path.substr(found.relativeStart);
    // The name has an extension: it was taken by it.
    const auto extension = engine::lowercasedExtension(std::string_view(found.path).substr(found.path.rfind('.') + 1));
    std::filesystem::path url(std::move(found.path));
    bool animated = false;
    auto animation = engine::AnimationType::none;
    // A gif counts as animated by its name alone; only a webp costs a call to the detector.
    if (extension == "gif") {
        animated = true;
        animation = engine::AnimationType::gif;
    } else if (extension == "webp" && engine::WebPAnimationDetector::isAnimatedWebP(url)) {
        animated = true;
        animation = engine::AnimationType::webp;
    }
    return engine::ImageItem(std::move(url), std::move(relative), index, animated, animation, std::nullopt, std::nullopt,
                             found.kind.isStill ? engine::MediaType::image : engine::MediaType::video, found.kind.tier,
                             false);
}

std::string folderText(const std::filesystem::path& folder)
{
    // The root gets one spelling, "/p/./a/" becoming "/p/a", because relative starts are counted
    // from its length and taken paths are compared as text. A lone "/" is kept.
    auto text = folder.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

} // namespace

const engine::ExtensionSet& LibraryScanner::stillImageExtensions()
{
    // Lower case throughout, since names are lowered before the lookup.
    static const engine::ExtensionSet extensions{"png", "jpg", "jpeg", "gif", "bmp", "heic", "heif", "tiff", "webp",
                                                 "nef", "cr2", "cr3", "arw", "dng", "orf", "rw2", "pef", "raf"};
    return extensions;
}

LibraryScanResult LibraryScanner::scan(const std::vector<FolderReference>& folders, bool includeVideos,
                                       const std::map<std::string, std::filesystem::path>& active,
                                       std::stop_token stop)
{
    LibraryScanResult result;
    std::vector<Found> found;
    // Declared outside the loop so that it spans all chosen folders.
    std::unordered_set<std::string> taken;
    const auto takenPaths = folders.size() > 1 ? &taken : nullptr;
    for (const auto& folder : folders) {
        if (stop.stop_requested())
            break;
        std::optional<std::filesystem::path> url;
        // A folder already held open wins over resolving its bookmark.
        if (const auto open = active.find(folder.path); open != active.end())
            url = open->second;
        else if (const auto resolved = FolderAccessScope::resolveLive(folder))
            url = resolved->url;
        std::error_code error;
        // With the error code given, a failing check answers false instead of throwing, and the
        // folder is listed as missing.
        if (!url || !std::filesystem::is_directory(*url, error)) {
            result.missingFolders.push_back(folder);
            continue;
        }
        const auto root = folderText(*url);
        if (!Walk(found, takenPaths, includeVideos, stop).run(root)) {
            AppLog::write("Cannot read " + root);
            result.missingFolders.push_back(folder);
        }
    }
    // After a stop no items are made: the result holds only the missing folders met so far.
    if (stop.stop_requested())
        return result;
    result.items.reserve(found.size());
    // The index is the list's size before the item is added, so it counts from 0 and matches the
    // item's position.
    for (auto& file : found)
        result.items.push_back(makeItem(file, static_cast<std::int64_t>(result.items.size())));
    return result;
}

bool LibraryScanner::canRead(const std::filesystem::path& folder)
{
    // Opens the folder as the walk opens its root, link followed, and closes it again at the end
    // of the statement.
    return DirectoryHandle(folderText(folder), true).get() != nullptr;
}

std::size_t LibraryScanner::photoCount(const std::vector<engine::ImageItem>& items)
{
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](const auto& item) {
        return item.mediaType != engine::MediaType::video;
    }));
}

std::size_t LibraryScanner::videoCount(const std::vector<engine::ImageItem>& items)
{
    // Derived from the photo count, so the two add up to the size of the list.
    return items.size() - photoCount(items);
}

} // namespace orvella
