/*
 * Asks for one folder or existing file in a modal dialog and returns its path, or nothing when the
 * user cancels. The request sets the title, mode, name filter and button text, and the call blocks
 * until the dialog closes.
 */
#include "Orvella/Interface/Views/DialogOpenPanel.h"

#include <QFileDialog>

namespace orvella {

std::optional<std::filesystem::path> DialogOpenPanel::choose(const OpenPanelRequest& request)
{
    const bool folder = request.kind == OpenPanelRequest::Kind::folder;
    // The guarded owner pointer turns null when that widget is destroyed; the dialog then opens
    // without a parent.
    QFileDialog dialog(m_owner ? m_owner->window() : nullptr, QString::fromStdString(request.message));
    dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.allowedExtensions.empty()) {
        QStringList patterns;
        // Each extension goes in as given and in capitals: "jpg" gives "*.jpg *.JPG".
        for (const std::string& extension : request.allowedExtensions)
            patterns << QStringLiteral("*.") + QString::fromStdString(extension) << QStringLiteral("*.") +
                                                                                        QString::fromStdString(extension).toUpper();
        dialog.setNameFilter(QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.buttonLabel));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace orvella
