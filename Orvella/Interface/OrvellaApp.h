#pragma once

#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/Wall/WallKeyMonitor.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

namespace platform {
class ThreadTaskQueue;
}

namespace engine {
class SlideshowManager;
}

namespace orvella {

class AppUpdateService;
class ConfigStoring;
class ControlWindow;
class DialogFolderChooser;
class MainView;
class MainViewModel;
class UpdateRowView;
struct OrvellaExportEnvironment;

// The whole main program, composed at start-up in a fixed order before any window exists;
// everything made here lives until the process ends. The launch task runs once, when the
// control window first shows: it installs the wall's key watcher and applies the resume rule.
class OrvellaApp final : public QObject {
    Q_OBJECT
public:
    // Where the program's resources are ("Shells", "PortablePlayer").
    explicit OrvellaApp(std::filesystem::path resourceFolder);
    ~OrvellaApp() override;

    MainViewModel& model() const { return *m_model; }
    ControlWindow& controlWindow() const { return *m_window; }
    WallKeyMonitor& wallKeys() { return m_wallKeys; }
    DialogFolderChooser& folderChooser() const { return *m_folderChooser; }
    AppUpdateService& updates() const { return *m_updates; }
    // The wall test the update service asks: false until the model exists, then the wall.
    bool isWallUp() const { return (*m_wallUpBox)(); }

    // Escape while the wall is up stops everything; any other key goes on.
    bool escapeStopsWall(int key);
    // Shows the control window and makes it the active one; the first time also runs the
    // launch task. While the wall is up its windows stay above it.
    void showControlWindow();
    // While the wall is up and the control window is away, one of the wall's windows holds
    // the keyboard, so the wall's keys reach the program.
    void giveKeyboardToWall();
    bool hasLaunched() const { return m_launched; }

signals:
    // The launch task finished: the library was scanned and the resume rule acted on.
    void launched();

private:
    void launchTask();

    WallKeyMonitor m_wallKeys;
    // The active shell, which the windows and the wall's controller read: it outlives them.
    BrandProfile m_brand;
    // The wall windows' memory is made present on it; ended before the windows go.
    std::shared_ptr<platform::ThreadTaskQueue> m_memoryPages;
    // Goes after everything made from it.
    std::shared_ptr<engine::SlideshowManager> m_manager;
    std::shared_ptr<ConfigStoring> m_configStore;
    std::shared_ptr<std::function<bool()>> m_wallUpBox;
    std::unique_ptr<AppUpdateService> m_updates;
    std::shared_ptr<DialogFolderChooser> m_folderChooser;
    std::unique_ptr<MainViewModel> m_model;
    ControlWindow* m_window = nullptr;
    bool m_launched = false;
};

} // namespace orvella
