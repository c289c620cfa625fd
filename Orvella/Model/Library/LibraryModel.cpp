/*
 * Keeps the found photos, the texts about them and the preview strip in step with the configured
 * folders. rescan opens the folders and sends a scan to the task queue; scanCompleted publishes
 * the result and starts a chain of loadNextPreview calls, one decoded file per task. Each rescan
 * replaces m_scanToken, and work that comes back with an older token publishes nothing, though its
 * finished callback still runs. useFolder and recheckFolders lead into rescan, while
 * bookmarkRefreshed only stores new bookmark text.
 */
#include "Orvella/Model/Library/LibraryModel.h"

#include "Orvella/Model/CountText.h"
#include "Platform/Imaging/ImageDecoder.h"

#include <QPointer>

#include <algorithm>

namespace orvella {

namespace {
// The folder's own name: what follows the last separator, trailing separators ignored.
std::string lastPathComponent(const std::string& path)
{
    // For "/media/Photos//" end is 12, the final "s", and start is 6, the slash before the name,
    // so six characters from index 7 give "Photos".
    const auto end = path.find_last_not_of('/');
    // Nothing but separators means the root, shown as "/"; an empty path stays empty.
    if (end == std::string::npos)
        return path.empty() ? path : "/";
    const auto start = path.rfind('/', end);
    return path.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string counted(std::size_t count, const char* singular, const char* plural)
{
    if (count == 1)
        return std::string("1 ") + singular;
    return CountText::format(static_cast<std::int64_t>(count)) + " " + plural;
}

std::string countLine(const LibraryMedia& items)
{
    std::string line = counted(LibraryScanner::photoCount(items), "photo", "photos");
    if (const auto videos = LibraryScanner::videoCount(items); videos > 0)
        line += ", " + counted(videos, "video", "videos");
    return line;
}

std::string folderNoticeFor(const LibraryScanResult& result)
{
    // The scanner puts an unreadable folder in both lists. Taking those out here gives each folder
    // one sentence: with A and B missing and B unreadable, A is reported as not available and B as
    // not readable.
    std::vector<FolderReference> gone;
    for (const auto& folder : result.missingFolders) {
        if (std::find(result.unreadableFolders.begin(), result.unreadableFolders.end(), folder) == result.unreadableFolders.end())
            gone.push_back(folder);
    }
    const auto& refused = result.unreadableFolders;
    std::string notice;
    if (gone.size() == 1)
        notice = lastPathComponent(gone.front().path)
            + " is not available on this computer right now. Reconnect it, or choose another folder.";
    else if (gone.size() > 1)
        notice = std::to_string(gone.size()) + " chosen folders are not available on this computer right now.";
    if (!refused.empty() && !notice.empty())
        notice += " ";
    if (refused.size() == 1)
        notice += lastPathComponent(refused.front().path)
            + " cannot be read: this user is not allowed to open it. Choose another folder, or ask for access to it.";
    else if (refused.size() > 1)
        notice += std::to_string(refused.size())
            + " chosen folders cannot be read: this user is not allowed to open them.";
    return notice;
}
} // namespace

// The state of one preview chain, shared by its successive tasks: next is the index of the file to
// decode, and images collects the results until the whole strip is published at once.
struct LibraryModel::PreviewLoad {
    QUuid token;
    std::vector<std::filesystem::path> files;
    std::size_t next = 0;
    QList<QImage> images;
    std::function<void()> finished;
};

LibraryModel::LibraryModel(ConfigDocument& config, platform::TaskQueue& tasks,
                           std::shared_ptr<engine::ImageItemIds> itemIds, QObject* parent)
    : QObject(parent), m_config(config), m_tasks(tasks), m_itemIds(std::move(itemIds))
{
    // The guard turns null when the model is destroyed, so a copy of the callback that outlives it
    // does nothing.
    QPointer<LibraryModel> self(this);
    m_folderAccess.onStaleBookmark = [self](const FolderReference& folder, const std::string& bookmark) {
        if (self)
            self->bookmarkRefreshed(folder, bookmark);
    };
}

LibraryModel::~LibraryModel() { m_scanStop.request_stop(); }

void LibraryModel::endAll()
{
    m_scanStop.request_stop();
    m_folderAccess.endAll();
}

void LibraryModel::setThumbnails(QList<QImage> thumbnails)
{
    // Going from empty to empty is no change, so no signal is sent.
    if (thumbnails.isEmpty() && m_thumbnails.isEmpty())
        return;
    m_thumbnails = std::move(thumbnails);
    emit thumbnailsChanged();
}

void LibraryModel::rescan(std::function<void()> finished)
{
    if (!finished)
        finished = [] {};
    // From here on, an earlier scan or preview chain that reports back finds its token outdated.
    const QUuid token = QUuid::createUuid();
    m_scanToken = token;
    // An older walk still running is no longer wanted; its result would be dropped anyway.
    m_scanStop.request_stop();
    // A stop request cannot be withdrawn, so the new walk needs a source of its own.
    m_scanStop = std::stop_source();

    // Reconciling may store fresh bookmarks through bookmarkRefreshed, so it comes before the
    // folder list is read and copied for the scan.
    m_folderAccess.reconcile(m_config.config().folders);
    const auto& folders = m_config.config().folders;
    m_hasFolders = !folders.empty();
    // The strip and the notice go at once, but m_media keeps the earlier items until scanCompleted
    // replaces them.
    setThumbnails({});
    m_folderNotice.clear();

    // With no folders there is nothing to walk: the empty state is published here and finished
    // runs before rescan returns.
    if (folders.empty()) {
        m_media = LibraryMedia(m_itemIds);
        m_scannedFolders.clear();
        m_photosHeadline.clear();
        m_photosCount.clear();
        m_photosPath.clear();
        m_photosMore.clear();
        m_isScanning = false;
        m_scanStatus.clear();
        emit scanStateChanged();
        finished();
        return;
    }

    m_isScanning = true;
    m_scanStatus = folders.size() == 1 ? "Looking through the folder for photos…"
                                       : "Looking through the folders for photos…";
    if (folders.size() == 1) {
        m_photosHeadline = lastPathComponent(folders.front().path);
        m_photosPath = folders.front().path;
    } else {
        m_photosHeadline = std::to_string(folders.size()) + " folders";
        m_photosPath.clear();
        for (const auto& folder : folders)
            m_photosPath += (m_photosPath.empty() ? "" : "   \u00B7   ") + folder.path;
    }
    m_photosCount = "Counting…";
    emit scanStateChanged();

    // The worker gets its own copies of the folder list and the open locations, so later edits on
    // the main thread cannot change them under the walk.
    m_tasks.run(
        this,
        [folders = folders, includeVideos = m_config.config().includeVideos, active = m_folderAccess.active(),
         ids = m_itemIds, stop = m_scanStop.get_token()] {
            return LibraryScanner::scan(folders, includeVideos, active, ids, stop);
        },
        [this, token, finished](LibraryScanResult result) { scanCompleted(token, std::move(result), finished); },
        platform::TaskPriority::interactive);
}

void LibraryModel::scanCompleted(const QUuid& token, LibraryScanResult result, std::function<void()> finished)
{
    if (token != m_scanToken) {
        finished();
        return;
    }
    m_media = std::move(result.items);
    m_scannedFolders.clear();
    // Recorded in the order of the configured list, because foldersChangedSinceScan compares the
    // two by index. An unreadable folder is also in missingFolders, so it is recorded as not read.
    for (const auto& folder : m_config.config().folders) {
        const bool missing = std::any_of(result.missingFolders.begin(), result.missingFolders.end(),
                                         [&folder](const FolderReference& gone) { return gone.path == folder.path; });
        m_scannedFolders.emplace_back(folder.path, !missing);
    }
    m_photosCount = countLine(m_media);
    // With eleven items the text is "+3 more"; with eight or fewer it is empty.
    m_photosMore = m_media.size() > maxPreviewCount ? "+" + std::to_string(m_media.size() - maxPreviewCount) + " more"
                                                    : std::string();
    m_folderNotice = folderNoticeFor(result);
    m_scanStatus = m_media.empty() ? "" : "Loading previews…";
    emit changed();

    auto load = std::make_shared<PreviewLoad>();
    load->token = token;
    // A video has no still to read here, so it is simply left out of the strip.
    for (std::size_t index = 0; index < m_media.size() && index < maxPreviewCount; ++index) {
        // Videos are not made up for by later photos: two videos among the first eight items leave
        // six previews.
        if (!m_media.isVideo(index))
            load->files.push_back(m_media.url(index));
    }
    // Scanning counts as over only when the previews are done. A chain that was overtaken leaves
    // the state to the newer scan but still tells its caller.
    load->finished = [this, token, finished] {
        if (token == m_scanToken) {
            m_isScanning = false;
            m_scanStatus.clear();
            emit scanStateChanged();
        }
        finished();
    };
    if (load->files.empty()) {
        load->finished();
        return;
    }
    loadNextPreview(std::move(load));
}

void LibraryModel::loadNextPreview(std::shared_ptr<PreviewLoad> load)
{
    // Checked before each file, so an overtaken chain ends after the decode in progress and its
    // images are dropped.
    if (load->token != m_scanToken) {
        load->finished();
        return;
    }
    if (load->next == load->files.size()) {
        setThumbnails(std::move(load->images));
        load->finished();
        return;
    }
    // The index moves on before the decode, so a file that fails is skipped and not tried again.
    const auto file = load->files[load->next++];
    m_tasks.run(
        this,
        [file]() -> std::optional<QImage> {
            // Decoded at the size shown: a preview never holds a whole photo.
            auto decoded = platform::decodeImage(file, previewLongEdge);
            if (!decoded || decoded->image.isNull())
                return std::nullopt;
            return std::move(decoded->image);
        },
        [this, load](std::optional<QImage> image) {
            if (image)
                load->images.push_back(std::move(*image));
            loadNextPreview(load);
        },
        platform::TaskPriority::background);
}

bool LibraryModel::foldersChangedSinceScan() const
{
    // Before the first scan, or while one runs, the scan itself answers.
    const auto& chosen = m_config.config().folders;
    // Lists of different length cannot be compared by index. This also covers the time before the
    // first scan, when m_scannedFolders is empty.
    if (m_isScanning || m_scannedFolders.size() != chosen.size())
        return false;
    const auto& active = m_folderAccess.active();
    for (std::size_t index = 0; index < m_scannedFolders.size(); ++index) {
        const auto& [path, couldRead] = m_scannedFolders[index];
        if (path != chosen[index].path)
            return false;
        // A folder that is not open is tried at its stored path, which is how a drive that was
        // absent at the last scan is noticed when it returns.
        const auto open = active.find(path);
        if (LibraryScanner::canRead(open != active.end() ? open->second : std::filesystem::path(path)) != couldRead)
            return true;
    }
    return false;
}

void LibraryModel::recheckFolders()
{
    if (foldersChangedSinceScan())
        rescan();
}

void LibraryModel::useFolder(const std::filesystem::path& folder, bool adding)
{
    auto reference = FolderReference::forFolder(folder);
    // rescan takes its folders from the config, so the list must be edited first.
    auto& folders = m_config.edit().folders;
    if (adding)
        folders.push_back(std::move(reference));
    else
        folders = {std::move(reference)};
    m_config.save();
    emit changed();
    rescan();
}

void LibraryModel::bookmarkRefreshed(const FolderReference& folder, const std::string& bookmark)
{
    // Matched by path, since only the bookmark differs. The path list stays the same, so no rescan
    // is needed; reconcile, which can call this, already runs inside one.
    for (auto& entry : m_config.edit().folders) {
        if (entry.path == folder.path) {
            entry.bookmark = bookmark;
            m_config.save();
            emit changed();
            return;
        }
    }
}

} // namespace orvella
