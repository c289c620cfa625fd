/*
 * Replaces a folder installation with an unpacked archive by renaming whole folders. The program's
 * path fixes the root folder, and the staging and previous folders are its siblings. prepare must
 * succeed before installAndRelaunch does anything; it unpacks into staging and sets the flag that
 * the swap tests. The swap then moves the old folder aside, moves staging into its place and
 * launches the program from its unchanged path.
 */
#include "Orvella/Model/UpdateInstaller.h"

#include "Platform/ExecutableLocation.h"
#include "Platform/Log.h"

#include <QProcess>
#include <QStringList>

namespace orvella {

namespace fs = std::filesystem;

namespace {

const platform::Logger& updateLog()
{
    static const platform::Logger logger("update");
    return logger;
}

} // namespace

// m_root is computed from m_program, so m_program must stay declared before it in the class.
FolderUpdateInstaller::FolderUpdateInstaller(fs::path program, Launcher launcher)
    : m_program(std::move(program)), m_root(installationRoot(m_program)), m_launcher(std::move(launcher))
{
}

FolderUpdateInstaller FolderUpdateInstaller::live()
{
    return FolderUpdateInstaller(platform::executablePath(), [](const fs::path& program) {
        return QProcess::startDetached(QString::fromStdString(program.string()), QStringList());
    });
}

bool FolderUpdateInstaller::isSystemInstallation(const fs::path& program)
{
    // Normalising first lets "/opt/../usr/bin/orvella" count as under /usr. The element after the
    // root directory is then the top folder's name.
    const fs::path normal = program.lexically_normal();
    const auto first = ++normal.begin();
    return normal.is_absolute() && first != normal.end() && *first == "usr";
}

fs::path FolderUpdateInstaller::installationRoot(const fs::path& program)
{
    const fs::path folder = program.parent_path();
    std::error_code error;
    // With /opt/orvella/bin/orvella the root is /opt/orvella if /opt/orvella/share/orvella exists,
    // otherwise /opt/orvella/bin. The share test keeps a general bin folder from having its parent
    // replaced.
    if (folder.filename() == "bin" && fs::is_directory(folder.parent_path() / "share" / "orvella", error))
        return folder.parent_path();
    return folder;
}

bool FolderUpdateInstaller::canReplace() const
{
    // The root needs a parent to hold the sibling folders. The file system's root is tested
    // separately because its parent path is itself, not empty.
    return !isSystemInstallation(m_program) && m_root.has_parent_path() && m_root != m_root.root_path();
}

fs::path FolderUpdateInstaller::stagingFolder() const
{
    return m_root.parent_path() / (m_root.filename().string() + ".update");
}

fs::path FolderUpdateInstaller::previousFolder() const
{
    return m_root.parent_path() / (m_root.filename().string() + ".previous");
}

bool FolderUpdateInstaller::prepare(const fs::path& archive, std::string& error)
{
    // Cleared first, so a failed attempt cannot leave an earlier success standing for
    // installAndRelaunch.
    m_prepared = false;
    if (!canReplace()) {
        error = "This copy is kept up to date by the system's software updates.";
        return false;
    }
    std::error_code fileError;
    const fs::path staging = stagingFolder();
    fs::remove_all(staging, fileError);
    fs::create_directories(staging, fileError);
    if (fileError) {
        error = "The update could not be unpacked: " + fileError.message() + ".";
        return false;
    }
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), QString::fromStdString(archive.string()),
                                       QStringLiteral("-C"), QString::fromStdString(staging.string()),
                                       QStringLiteral("--no-same-owner")});
    // Blocks the calling thread for up to two minutes. A tar that cannot start, runs out of time,
    // crashes or returns a non-zero code counts as not unpacked.
    const bool unpacked = tar.waitForFinished(120'000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
    // The program must sit at the same relative place in the new copy: /opt/orvella/bin/orvella is
    // looked for at /opt/orvella.update/bin/orvella. Otherwise the relaunch path would lead
    // nowhere after the swap.
    const fs::path newProgram = staging / m_program.lexically_relative(m_root);
    if (!unpacked || !fs::is_regular_file(newProgram, fileError)) {
        fs::remove_all(staging, fileError);
        error = unpacked ? "The update does not hold the program." : "The update could not be unpacked.";
        return false;
    }
    m_prepared = true;
    return true;
}

bool FolderUpdateInstaller::installAndRelaunch(std::string& error)
{
    if (!m_prepared) {
        error = "The update is not ready.";
        return false;
    }
    std::error_code fileError;
    const fs::path previous = previousFolder();
    // A leftover from an earlier update has to go first, as a folder cannot be renamed onto one
    // that still has contents.
    fs::remove_all(previous, fileError);
    fs::rename(m_root, previous, fileError);
    if (fileError) {
        error = "The update could not replace this copy: " + fileError.message() + ".";
        return false;
    }
    fs::rename(stagingFolder(), m_root, fileError);
    if (fileError) {
        std::error_code restoreError;
        // A separate error code keeps the first failure's message, which is the one reported.
        fs::rename(previous, m_root, restoreError);
        error = "The update could not replace this copy: " + fileError.message() + ".";
        updateLog().error(error);
        return false;
    }
    // Staging has become the installation, so another swap needs a new prepare.
    m_prepared = false;
    updateLog().info("Installed the update into " + m_root.string());
    // False here does not mean the old copy is back: the new one is in place and only the start
    // failed. The previous folder then stays until the next install removes it.
    if (!m_launcher(m_program)) {
        error = "The update is installed; start the program again to use it.";
        return false;
    }
    // The running program still maps files of the old copy; it goes once the new one starts.
    fs::remove_all(previous, fileError);
    return true;
}

} // namespace orvella
