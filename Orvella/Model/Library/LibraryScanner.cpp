/*
 * Walks the chosen folders and gathers photos, and videos if asked for, into a compact store that
 * builds image items on request. scan takes each folder's location from the active map or its
 * bookmark and hands it to Walk, which lists directories and passes the wanted names to
 * LibraryMedia. There enterFolder must come before the append calls for that folder's files,
 * because an entry refers to the folder entered last. The stop token is checked between folders
 * and between entries, and a stopped scan returns what it has gathered so far.
 */
#include "Orvella/Model/Library/LibraryScanner.h"

#include "DisplayEngine/Core/WebPAnimationDetector.h"
#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/Library/FolderAccessScope.h"
#include "Platform/Text.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace orvella {

namespace {

using Kind = LibraryMedia::Kind;

// Judged by name first, so only wanted names ever cost a stat. A name ending in dots or spaces
// ("x.jpg.") is read as the system it was copied from reads it, so the photo is not lost.
std::optional<Kind> wantedKind(std::string_view name, bool includeVideos)
{
    const auto found = platform::Text::fileNameExtension(name);
    if (found.empty())
        return std::nullopt;
    const auto extension = engine::lowercasedExtension(found);
    // Still images are matched first and do not depend on includeVideos; a video extension is
    // looked up only when videos are wanted.
    if (LibraryScanner::stillImageExtensions().contains(extension))
        return Kind{true, std::nullopt, engine::AnimationType::none};
    if (!includeVideos)
        return std::nullopt;
    if (const auto tier = engine::VideoExtensions::tier(extension))
        return Kind{false, tier, engine::AnimationType::none};
    return std::nullopt;
}

class DirectoryHandle {
public:
    // Folders inside are never entered through a link; the chosen folder itself may be one.
    DirectoryHandle(const std::string& path, bool followLink)
    {
        // O_DIRECTORY makes the open fail on anything but a directory, and O_NOFOLLOW makes it
        // fail when the last part of the path is a link.
        const int descriptor =
            ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        // fdopendir takes over the descriptor, and closedir later closes both. Only when it fails
        // does the descriptor have to be closed here.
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
    // Needs an open directory: get() must have been checked for null first.
    int descriptor() const { return ::dirfd(m_dir); }

private:
    DIR* m_dir = nullptr;
};

class Walk {
public:
    // Without a taken set (one chosen folder) nothing can be reached twice: linked folders
    // are never entered.
    Walk(LibraryMedia& found, std::unordered_set<std::string>* taken, bool includeVideos, std::stop_token stop)
        : m_found(found), m_taken(taken), m_includeVideos(includeVideos), m_stop(std::move(stop))
    {
    }

    // False when the chosen folder itself cannot be listed.
    bool run(const std::string& root)
    {
        // Pending folders as paths relative to the root ("" for the root): a deep tree costs
        // memory for names, never an open descriptor per level.
        std::vector<std::string> pending{std::string()};
        // Tells a failure on the root, which fails the whole walk, from one further down, which
        // costs only that folder.
        bool first = true;
        while (!pending.empty() && !m_stop.stop_requested()) {
            const std::string relative = std::move(pending.back());
            pending.pop_back();
            DirectoryHandle directory(relative.empty() ? root : root + "/" + relative, relative.empty());
            if (!directory.get()) {
                if (first)
                    return false;
                continue; // an unreadable folder inside is passed over
            }
            first = false;
            const std::string folderPath = relative.empty() ? root : root + "/" + relative;
            // The second number is where the path below the root begins. For root "/p" it is 3, so
            // "/p/a/x.jpg" becomes "a/x.jpg".
            m_found.enterFolder(folderPath, root.size() + 1);
            // Subfolders pushed from this position on are reversed after the listing. If a is
            // listed before b, the stack ends up as b, a, so a is popped first and its whole tree
            // is walked before b.
            const auto firstChild = pending.size();
            while (const dirent* entry = ::readdir(directory.get())) {
                // A stop is not a read failure: returning false would list the folder as missing.
                if (m_stop.stop_requested())
                    return true;
                const std::string_view name(entry->d_name);
                if (name.starts_with('.'))
                    continue; // hidden, and "." and ".."
                // Some file systems report no entry type, and only then is a stat spent on finding
                // out. A link to a folder is not entered, and isRegularFile turns it away below.
                if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && isFolder(directory.descriptor(), entry))) {
                    pending.push_back(relative.empty() ? std::string(name) : relative + "/" + std::string(name));
                    continue;
                }
                // Most entries are passed over: their names are never copied.
                const auto kind = wantedKind(name, m_includeVideos);
                if (!kind || !isRegularFile(directory.descriptor(), entry))
                    continue;
                m_path.assign(folderPath).append(1, '/').append(name);
                take(*kind, name);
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
        // Without following links, so a link to a folder is not taken for a folder.
        return ::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    }

    // After links: a link to a photo counts, a link to a FIFO or a folder does not.
    static bool isRegularFile(int directory, const dirent* entry)
    {
        if (entry->d_type == DT_REG)
            return true;
        // Pipes, sockets and devices are turned away without a stat.
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            return false;
        struct stat status {};
        // Fails for a link whose target is gone, which leaves that entry out.
        return ::fstatat(directory, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
    }

    void take(Kind kind, std::string_view name)
    {
        // Chosen folders may lie inside one another. With "/p" and "/p/a" both listed,
        // "/p/a/x.jpg" is taken by the first walk and skipped by the second, before its contents
        // are looked at.
        if (m_taken && !m_taken->insert(m_path).second)
            return;
        const auto extension = engine::lowercasedExtension(platform::Text::fileNameExtension(name));
        // A GIF counts as animated by its name alone, while a WebP file is examined, as it may be
        // either.
        if (extension == "gif")
            kind.animation = engine::AnimationType::gif;
        else if (extension == "webp" && engine::WebPAnimationDetector::isAnimatedWebP(m_path))
            kind.animation = engine::AnimationType::webp;
        m_found.append(name, kind);
    }

    LibraryMedia& m_found;
    std::string m_path;  // the file being taken; one buffer for the whole walk
    std::unordered_set<std::string>* m_taken;
    bool m_includeVideos;
    std::stop_token m_stop;
};

std::string folderText(const std::filesystem::path& folder)
{
    // One spelling per folder, so that the same file gives the same text in the taken set:
    // "/p/./a/" becomes "/p/a". The root keeps its single slash.
    auto text = folder.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

} // namespace

// m_text holds each folder's path followed directly by the names taken in it. Starting from empty
// text, folder "/p" with a.jpg and b.jpg is stored as "/pa.jpgb.jpg", with offsets 0, 2 and 7.
void LibraryMedia::enterFolder(std::string_view folder, std::size_t relativeStart)
{
    // A folder that held nothing taken is written over.
    if (!m_folderUsed) {
        // No name was added after an unused folder, so its path is the end of the text and can be
        // cut off without touching other entries.
        m_text.resize(m_folders.back().offset);
        m_folders.pop_back();
    }
    m_folders.push_back(Folder{std::uint32_t(m_text.size()), std::uint32_t(folder.size()), std::uint32_t(relativeStart)});
    m_text.append(folder);
    m_folderUsed = false;
}

void LibraryMedia::append(std::string_view name, const Kind& kind)
{
    m_entries.push_back(Entry{std::uint32_t(m_folders.size() - 1), std::uint32_t(m_text.size()),
                              std::uint32_t(name.size()), kind});
    m_text.append(name);
    m_folderUsed = true;
    m_videos += kind.isStill ? 0 : 1;
    // A list built earlier lacks this entry, so it is dropped and built again when next asked for.
    m_items.reset();
}

std::string LibraryMedia::path(const Entry& entry) const
{
    const Folder& folder = m_folders[entry.folder];
    std::string path;
    path.reserve(std::size_t(folder.length) + 1 + entry.length);
    path.append(m_text, folder.offset, folder.length).append(1, '/').append(m_text, entry.offset, entry.length);
    return path;
}

std::filesystem::path LibraryMedia::url(std::size_t index) const
{
    return std::filesystem::path(path(m_entries[index]));
}

const std::vector<engine::ImageItem>& LibraryMedia::items() const
{
    // Built on the first call and then kept, so the ids drawn here stay the same from call to call
    // until append drops the list.
    if (!m_items) {
        auto items = std::make_shared<std::vector<engine::ImageItem>>();
        items->reserve(m_entries.size());
        for (const Entry& entry : m_entries) {
            const std::string file = path(entry);
            const bool animated = entry.kind.animation != engine::AnimationType::none;
            // The size is read before the item is added, so it equals the item's own index,
            // starting at 0.
            items->emplace_back(m_ids->next(), std::filesystem::path(file),
                                file.substr(m_folders[entry.folder].relativeStart), std::int64_t(items->size()),
                                animated, entry.kind.animation, std::nullopt, std::nullopt,
                                entry.kind.isStill ? engine::MediaType::image : engine::MediaType::video,
                                entry.kind.tier, false);
        }
        m_items = std::move(items);
    }
    return *m_items;
}

const engine::ExtensionSet& LibraryScanner::stillImageExtensions()
{
    // Never destroyed: a folder scan on a worker may still ask at exit.
    static const auto* extensions = new engine::ExtensionSet{
        "png", "jpg", "jpeg", "gif", "bmp", "heic", "heif", "tiff", "webp",
        "nef", "cr2", "cr3", "arw", "dng", "orf", "rw2", "pef", "raf"};
    return *extensions;
}

LibraryScanResult LibraryScanner::scan(const std::vector<FolderReference>& folders, bool includeVideos,
                                       const std::map<std::string, std::filesystem::path>& active,
                                       std::shared_ptr<engine::ImageItemIds> ids, std::stop_token stop)
{
    LibraryScanResult result{LibraryMedia(std::move(ids)), {}, {}};
    std::unordered_set<std::string> taken;
    // A null set tells Walk not to remember paths, which spares a single folder the memory for
    // them.
    const auto takenPaths = folders.size() > 1 ? &taken : nullptr;
    for (const auto& folder : folders) {
        if (stop.stop_requested())
            break;
        std::optional<std::filesystem::path> location;
        // A folder already open needs no second look at its bookmark. One with no location from
        // either source is reported as missing.
        if (const auto open = active.find(folder.path); open != active.end())
            location = open->second;
        else if (const auto resolved = FolderAccessScope::resolveLive(folder))
            location = resolved->url;
        std::error_code error;
        if (!location || !std::filesystem::is_directory(*location, error)) {
            result.missingFolders.push_back(folder);
            continue;
        }
        const auto root = folderText(*location);
        // All walks append to the same store, so items follow the order of the folder list.
        if (!Walk(result.items, takenPaths, includeVideos, stop).run(root)) {
            AppLog::write("Cannot read " + root);
            result.missingFolders.push_back(folder);
            // Still a directory means it exists but cannot be listed, so it goes into both lists;
            // one that vanished in the meantime is only missing.
            if (std::filesystem::is_directory(*location, error))
                result.unreadableFolders.push_back(folder);
        }
    }
    return result;
}

bool LibraryScanner::canRead(const std::filesystem::path& folder)
{
    // Opens the folder the same way a walk opens its root, links included, and closes it at once
    // without reading an entry.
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
    // Everything that is not a video counts as a photo, so the two counts add up to the number of
    // items.
    return items.size() - photoCount(items);
}

} // namespace orvella
