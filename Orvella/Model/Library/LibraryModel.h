#pragma once

#include "Orvella/Model/ConfigDocument.h"
#include "Orvella/Model/Library/FolderAccessScope.h"
#include "Orvella/Model/Library/LibraryScanner.h"
#include "Platform/Tasks.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QUuid>

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace orvella {

// The photos in the chosen folders: the folder list, its scans, the lines the control window
// shows about them and the preview strip. Only the latest scan ever publishes. Main thread only.
class LibraryModel final : public QObject {
    Q_OBJECT
public:
    // The long side at which preview thumbnails are decoded: enough for the strip and the
    // style cards on a high-density screen, never the original photo.
    static constexpr int previewLongEdge = 320;
    static constexpr std::size_t maxPreviewCount = 8;

    // The items of each scan draw their ids from `itemIds`.
    LibraryModel(ConfigDocument& config, platform::TaskQueue& tasks, std::shared_ptr<engine::ImageItemIds> itemIds,
                 QObject* parent = nullptr);
    ~LibraryModel() override;

    const std::string& photosHeadline() const { return m_photosHeadline; }
    const std::string& photosCount() const { return m_photosCount; }
    const std::string& photosPath() const { return m_photosPath; }
    const std::string& photosMore() const { return m_photosMore; }
    const QList<QImage>& thumbnails() const { return m_thumbnails; }
    const std::string& folderNotice() const { return m_folderNotice; }
    bool isScanning() const { return m_isScanning; }
    const std::string& scanStatus() const { return m_scanStatus; }
    bool hasFolders() const { return m_hasFolders; }
    // The items of the last completed scan, in scan order.
    const LibraryMedia& media() const { return m_media; }
    FolderAccessScope& folderAccess() { return m_folderAccess; }

    // Scans the chosen folders, then loads the previews; `finished` runs when both are done
    // or a newer scan took over.
    void rescan(std::function<void()> finished = {});
    // Replaces the folder list with `folder`, or adds it, and scans.
    void useFolder(const std::filesystem::path& folder, bool adding);
    void bookmarkRefreshed(const FolderReference& folder, const std::string& bookmark);
    // Whether a chosen folder could be read at the last scan and no longer can (deleted,
    // unplugged, renamed), or the other way round; false before the first scan and while one
    // runs. Cheap: nothing is walked.
    bool foldersChangedSinceScan() const;
    // Rescans when the folders changed since the last scan.
    void recheckFolders();
    // At quit: a walk through a large library would otherwise hold up the exit.
    void endAll();

signals:
    void changed();
    void thumbnailsChanged();
    // A scan started or ended: whether the wall can start may have changed.
    void scanStateChanged();

private:
    struct PreviewLoad;

    void scanCompleted(const QUuid& token, LibraryScanResult result, std::function<void()> finished);
    void loadNextPreview(std::shared_ptr<PreviewLoad> load);
    void setThumbnails(QList<QImage> thumbnails);

    ConfigDocument& m_config;
    platform::TaskQueue& m_tasks;
    std::shared_ptr<engine::ImageItemIds> m_itemIds;

    std::string m_photosHeadline;
    std::string m_photosCount;
    std::string m_photosPath;
    std::string m_photosMore;
    QList<QImage> m_thumbnails;
    std::string m_folderNotice;
    bool m_isScanning = false;
    std::string m_scanStatus;
    bool m_hasFolders = false;

    LibraryMedia m_media{m_itemIds};
    // The folders the last completed scan walked, and whether each could be read.
    std::vector<std::pair<std::string, bool>> m_scannedFolders;
    FolderAccessScope m_folderAccess;
    QUuid m_scanToken = QUuid::createUuid();
    std::stop_source m_scanStop;
};

} // namespace orvella
