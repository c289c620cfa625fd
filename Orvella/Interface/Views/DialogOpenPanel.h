#pragma once

#include "Orvella/Model/OpenPanel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace orvella {

// The open panel as a window-modal file dialog over the control window.
class DialogOpenPanel final : public OpenPanel {
public:
    void setOwner(QWidget* owner) { m_owner = owner; }
    std::optional<std::filesystem::path> choose(const OpenPanelRequest& request) override;

private:
    QPointer<QWidget> m_owner;
    // Where the next dialog opens: the Pictures folder at first, then beside the last choice.
    QString m_startFolder;
};

} // namespace orvella
