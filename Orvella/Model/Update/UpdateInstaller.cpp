#include "Orvella/Model/Update/UpdateInstaller.h"

#include "Platform/AtomicFile.h"
#include "Platform/ExecutableLocation.h"
#include "Platform/Log.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <set>

namespace orvella {

namespace fs = std::filesystem;

namespace {

const platform::Logger& updateLog()
{
    static const platform::Logger logger("update");
    return logger;
}

// The files the folder install listed, relative to the folder; nothing when the marker is
// missing or names anything outside the folder.
std::optional<std::set<fs::path>> markedFiles(const fs::path& folder)
{
    std::error_code error;
    const fs::path marker = folder / FolderUpdateInstaller::installMarkerName;
    if (!fs::is_regular_file(fs::symlink_status(marker, error)))
        return std::nullopt;
    std::ifstream in(marker);
    std::set<fs::path> files;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        const fs::path file = fs::path(line).lexically_normal();
        if (file.is_absolute() || file.empty() || *file.begin() == "..")
            return std::nullopt;
        files.insert(file);
    }
    if (in.bad())
        return std::nullopt;
    return files;
}

// A unique, empty folder beside `folder`, so that no one else's file of a guessable name is
// ever removed or written into.
std::optional<fs::path> uniqueSibling(const fs::path& folder, const char* purpose)
{
    std::string pattern = (folder.parent_path() / ("." + folder.filename().string() + purpose + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return fs::path(pattern);
}

} // namespace

FolderUpdateInstaller::FolderUpdateInstaller(fs::path program, Launcher launcher)
    : m_program(std::move(program)), m_launcher(std::move(launcher))
{
}

FolderUpdateInstaller::~FolderUpdateInstaller()
{
    discardStaging();
}

std::shared_ptr<FolderUpdateInstaller> FolderUpdateInstaller::live()
{
    return std::make_shared<FolderUpdateInstaller>(platform::executablePath(), [](const fs::path& program) {
        return QProcess::startDetached(QString::fromStdString(program.string()), QStringList());
    });
}

std::optional<fs::path> FolderUpdateInstaller::ownFolder(const fs::path& program)
{
    const fs::path folder = program.parent_path().lexically_normal();
    if (folder.empty() || folder == folder.root_path() || !folder.has_filename())
        return std::nullopt;
    const auto files = markedFiles(folder);
    if (!files || !files->count(program.filename()))
        return std::nullopt;
    std::set<fs::path> folders;
    for (const fs::path& file : *files)
        for (fs::path parent = file.parent_path(); !parent.empty(); parent = parent.parent_path())
            folders.insert(parent);
    // Every entry, links included and never followed, must be one the install put there.
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        const fs::path relative = entry->path().lexically_relative(folder);
        const bool isFolder = fs::is_directory(entry->symlink_status(error));
        if (error)
            return std::nullopt;
        if (relative == installMarkerName)
            continue;
        if (isFolder ? !folders.count(relative) : !files->count(relative))
            return std::nullopt;
    }
    if (error)
        return std::nullopt;
    return folder;
}

bool FolderUpdateInstaller::canReplace() const
{
    return ownFolder(m_program).has_value();
}

void FolderUpdateInstaller::discardStaging()
{
    if (m_staging.empty())
        return;
    std::error_code error;
    fs::remove_all(m_staging, error);
    m_staging.clear();
}

bool FolderUpdateInstaller::prepare(int archive, std::string& error)
{
    discardStaging();
    const auto root = ownFolder(m_program);
    if (!root) {
        error = "This copy shares its folder with other files, so it can’t replace itself.";
        return false;
    }
    const auto staging = uniqueSibling(*root, ".update");
    if (!staging) {
        error = "The update could not be unpacked: there is no room beside this copy.";
        return false;
    }
    m_staging = *staging;
    QProcess tar;
    // The checked file itself, through its descriptor: opening the descriptor's entry in /proc
    // reaches the same file whatever now sits at its name.
    tar.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(archive));
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), QStringLiteral("-"), QStringLiteral("-C"),
                                       QString::fromStdString(m_staging.string()), QStringLiteral("--no-same-owner")});
    const bool unpacked = tar.waitForFinished(120'000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
    std::error_code fileError;
    if (!unpacked || !fs::is_regular_file(m_staging / m_program.filename(), fileError)) {
        discardStaging();
        error = unpacked ? "The update does not hold the program." : "The update could not be unpacked.";
        return false;
    }
    return true;
}

bool FolderUpdateInstaller::installAndRelaunch(std::string& error)
{
    if (m_staging.empty()) {
        error = "The update is not ready.";
        return false;
    }
    // Asked again: files may have been added to the folder since the update was unpacked.
    const auto root = ownFolder(m_program);
    const auto previous = root ? uniqueSibling(*root, ".previous") : std::nullopt;
    if (!previous) {
        discardStaging();
        error = root ? "The update could not replace this copy: there is no room beside it."
                     : "This copy shares its folder with other files, so it can’t replace itself.";
        return false;
    }
    // The new copy is on disk before it takes the program's name: a power cut after the swap
    // must not leave a program folder of empty files.
    if (const auto syncError = platform::syncFileSystem(m_staging)) {
        discardStaging();
        error = "The update could not be written to disk: " + syncError.message() + ".";
        updateLog().error(error);
        return false;
    }
    std::error_code fileError;
    // The unpacked copy was made private; it takes the old folder's permissions.
    fs::permissions(m_staging, fs::status(*root, fileError).permissions(), fileError);
    // Onto the empty folder just made: rename replaces an empty folder in one step.
    fs::rename(*root, *previous, fileError);
    if (fileError) {
        fs::remove(*previous, fileError);
        discardStaging();
        error = "The update could not replace this copy.";
        return false;
    }
    fs::rename(m_staging, *root, fileError);
    if (fileError) {
        std::error_code restoreError;
        fs::rename(*previous, *root, restoreError);
        discardStaging();
        error = "The update could not replace this copy: " + fileError.message() + ".";
        updateLog().error(error);
        return false;
    }
    m_staging.clear();
    if (const auto syncError = platform::syncFolder(root->parent_path()))
        updateLog().error("Could not flush the folder holding " + root->string() + ": " + syncError.message());
    updateLog().info("Installed the update into " + root->string());
    if (!m_launcher(m_program)) {
        error = "The update is installed; start the program again to use it.";
        return false;
    }
    // The running program still maps files of the old copy; it goes once the new one starts.
    fs::remove_all(*previous, fileError);
    return true;
}

} // namespace orvella
