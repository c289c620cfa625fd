#pragma once

#include "Orvella/Model/Library/FolderChooser.h"
#include "Platform/RemovableDrives.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace orvella {

// The folder chooser as a window-modal file dialog over the control window. Its sidebar lists the
// mounted removable drives beside the computer and the home folder.
class DialogFolderChooser final : public FolderChooser {
public:
    explicit DialogFolderChooser(
        std::shared_ptr<platform::RemovableDrives> drives = std::make_shared<platform::MountTableDrives>());
    void setOwner(QWidget* owner) { m_owner = owner; }
    std::optional<std::filesystem::path> choose(const FolderChooserRequest& request) override;

private:
    std::shared_ptr<platform::RemovableDrives> m_drives;
    QPointer<QWidget> m_owner;
    // Where the next dialog opens: the Pictures folder at first, then beside the last choice.
    QString m_startFolder;
};

} // namespace orvella
