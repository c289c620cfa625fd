#include "Orvella/Interface/Views/DialogFolderChooser.h"

#include "Platform/X11Window.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace orvella {

namespace {

// A program started from a terminal or a launcher has an arbitrary working folder; photos are
// far more likely under the person's Pictures folder, or at least in their home.
QString firstStartFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

// Every file name pattern of the image types the system's MIME database knows.
QStringList imageTypePatterns()
{
    QStringList patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(QLatin1String("image/")))
            patterns << type.globPatterns();
    }
    patterns.sort();
    return patterns;
}

// Whether `window` was opened over `below`, which it blocks.
bool isBelow(const QWidget* below, const QWidget* window)
{
    for (const QWidget* over = window->parentWidget(); over; over = over->parentWidget()) {
        if (over == below)
            return true;
    }
    return false;
}

// Gives the keyboard back to the window the chooser was opened over, and again in the second after
// while the X server has it elsewhere: xfwm4 hands it to the window below once it has seen the
// chooser go, after our request, and Qt, asking for the sheet again, believes it has it. A window
// of ours that took it since (a sheet, the wall) keeps it.
void giveKeyboardBackTo(QWidget* window)
{
    window->activateWindow();
    auto* check = new QTimer(window);
    check->setInterval(100);
    auto checks = std::make_shared<int>(0);
    QObject::connect(check, &QTimer::timeout, window, [window, check, checks] {
        QWidget* const active = QApplication::activeWindow();
        if (++*checks > 10 || !window->isVisible() || (active && active != window && !isBelow(active, window))) {
            check->deleteLater();
            return;
        }
        if (!platform::x11::hasKeyboard(*window))
            window->activateWindow();
    });
    check->start();
}

} // namespace

DialogFolderChooser::DialogFolderChooser(std::shared_ptr<platform::RemovableDrives> drives)
    : m_drives(std::move(drives))
{
}

std::optional<std::filesystem::path> DialogFolderChooser::choose(const FolderChooserRequest& request)
{
    const bool folder = request.kind == FolderChooserRequest::Kind::folder;
    // Over the sheet it was opened from, if any: opened over the control window beside the
    // sheet, it came without the keyboard when no window manager runs.
    QWidget* const over = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                            : (m_owner ? m_owner->window() : nullptr);
    QFileDialog dialog(over, QString::fromStdString(request.message));
    if (m_startFolder.isEmpty() || !QFileInfo(m_startFolder).isDir())
        m_startFolder = firstStartFolder();
    // Asked as the dialog opens: a stick plugged in a moment ago is there.
    const auto drives = m_drives ? m_drives->mounted() : std::vector<std::filesystem::path>();
    // Built afresh each time, never from the dialog's remembered list, which keeps drives long gone.
    QList<QUrl> places{QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(QDir::homePath())};
    for (const auto& drive : drives)
        places << QUrl::fromLocalFile(QString::fromStdString(drive.string()));
    dialog.setSidebarUrls(places);
    if (request.opensOnRemovableDrive && drives.size() == 1)
        dialog.setDirectory(QString::fromStdString(drives.front().string()));
    else
        dialog.setDirectory(m_startFolder);
    dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.allowedExtensions.empty() || request.anyImage) {
        QStringList patterns;
        for (const std::string& extension : request.allowedExtensions)
            patterns << QStringLiteral("*.") + QString::fromStdString(extension);
        if (request.anyImage)
            patterns << imageTypePatterns();
        patterns.removeDuplicates();
        // Both cases: the file dialog matches case-sensitively, and cameras write "IMG_1.JPG".
        for (qsizetype index = 0, count = patterns.size(); index < count; ++index)
            patterns << patterns[index].toUpper();
        patterns.removeDuplicates();
        dialog.setNameFilter(QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.buttonLabel));
    dialog.setWindowModality(Qt::WindowModal);
    // Opened from a sheet the keyboard may be nowhere, and without a window manager nothing
    // gives it to the dialog or, once it closes, back to the window it was opened over.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.activateWindow(); });
    const int answer = dialog.exec();
    if (over)
        giveKeyboardBackTo(over);
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    // Families' folders usually sit side by side: open beside the last one next time.
    m_startFolder = QFileInfo(chosen).absolutePath();
    return std::filesystem::path(chosen.toStdString());
}

} // namespace orvella
