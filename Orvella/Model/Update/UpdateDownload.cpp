/*
 * Creates the file an update archive is written to and read back from, and keeps it and its folder
 * open until the object goes. Creation works inward: the parent, then the private folder, then a
 * new file reached through the folder's descriptor. A failed step closes what was opened, gives a
 * reason and returns null. On success the object owns both descriptors, and its destructor closes
 * them.
 */
#include "Orvella/Model/Update/UpdateDownload.h"

#include "Platform/StorageLocations.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvella {

namespace fs = std::filesystem;

fs::path UpdateDownload::defaultParent(const platform::StorageLocations& locations)
{
    // An unset, empty or relative value falls through to the cache folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return runtime;
    return locations.base(platform::StorageDirectory::caches);
}

std::unique_ptr<UpdateDownload> UpdateDownload::create(const fs::path& parent, std::string& error)
{
    std::error_code folderError;
    // The result is not looked at here: if the parent could not be made, mkdir below fails and
    // gives the reason.
    fs::create_directories(parent, folderError);
    const fs::path folder = parent / folderName;
    // A folder left by an earlier run is accepted for now; the checks on its descriptor decide
    // whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "The update could not be saved: " + std::string(std::strerror(errno)) + ".";
        return nullptr;
    }
    // O_NOFOLLOW: a link planted in place of the folder is refused, never followed.
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    // Asked of the open descriptor, so the answers hold for the very folder used below. A mode of
    // 0755 leaves 055 under the mask and is tightened to 0700; 0700 leaves 0 and stays as it is.
    if (folderDescriptor < 0 || ::fstat(folderDescriptor, &info) != 0 || info.st_uid != ::geteuid() ||
        ((info.st_mode & 077) != 0 && ::fchmod(folderDescriptor, 0700) != 0)) {
        if (folderDescriptor >= 0)
            ::close(folderDescriptor);
        error = "The update could not be saved: " + folder.string() + " is not a private folder of this user's.";
        return nullptr;
    }
    // Whatever a crash left at the name goes; the folder is ours alone.
    ::unlinkat(folderDescriptor, fileName, 0);
    // O_EXCL fails if the name is still taken after the unlink, so the file is always new and
    // empty.
    const int file =
        ::openat(folderDescriptor, fileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        error = "The update could not be saved: " + std::string(std::strerror(errno)) + ".";
        ::close(folderDescriptor);
        return nullptr;
    }
    return std::unique_ptr<UpdateDownload>(new UpdateDownload(folderDescriptor, file, folder / fileName));
}

UpdateDownload::UpdateDownload(int folder, int file, fs::path path)
    : m_folder(folder), m_file(file), m_path(std::move(path))
{
}

UpdateDownload::~UpdateDownload()
{
    // Only our own file is removed, not whatever may have been put at its name.
    struct stat ours {};
    struct stat named {};
    // Device and inode together identify a file, so the comparison needs m_file still open.
    if (::fstat(m_file, &ours) == 0 && ::fstatat(m_folder, fileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
        ::unlinkat(m_folder, fileName, 0);
    ::close(m_file);
    ::close(m_folder);
}

} // namespace orvella
