/*
 * Finds out what a destination folder can take: whether it exists, accepts a file, how much room
 * is left and which file system holds it. The inspection gathers these facts, and a lookup that
 * fails leaves its field at the default. The file system type comes from matching the folder's
 * device number and resolved path against the mount table, and it then decides whether the FAT
 * file size limit applies.
 */
#include "DisplayEngine/Bundle/BundleDestination.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleSizeEstimator.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Mount points escape a space, tab, line feed and backslash as three octal digits.
std::string unescapeMountField(const std::string& field)
{
    std::string text;
    for (std::size_t index = 0; index < field.size(); ++index) {
        if (field[index] == '\\' && index + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[index + 1]))) {
            // Read in base 8: "\040" gives 32, a space, and the index then skips the three digits.
            text += char(std::stoi(field.substr(index + 1, 3), nullptr, 8));
            index += 3;
        } else {
            text += field[index];
        }
    }
    return text;
}

struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;
    std::string type;
};

std::vector<MountEntry> readMountTable()
{
    std::vector<MountEntry> entries;
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        // "36 35 98:0 /root /mnt/point options... - type source super-options"
        std::istringstream fields(line);
        std::string mountId, parentId, device, root, mountPoint;
        if (!(fields >> mountId >> parentId >> device >> root >> mountPoint))
            continue;
        // The number of optional fields before the separator varies, so the type is found by the "
        // - " and not by counting fields.
        const auto separator = line.find(" - ");
        const auto colon = device.find(':');
        if (separator == std::string::npos || colon == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        MountEntry entry;
        if (!(tail >> entry.type))
            continue;
        try {
            entry.major = unsigned(std::stoul(device.substr(0, colon)));
            entry.minor = unsigned(std::stoul(device.substr(colon + 1)));
        } catch (const std::exception&) {
            continue;
        }
        entry.mountPoint = unescapeMountField(mountPoint);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isWithin(const std::string& path, const std::string& mountPoint)
{
    // The root already ends in a slash, so the test below for a slash after the prefix would turn
    // down "/home".
    if (mountPoint == "/")
        return true;
    // The slash test keeps "/mnt/usb2" from counting as within "/mnt/usb".
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

std::optional<std::string> fileSystemTypeName(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    std::error_code error;
    const std::string resolved = fs::canonical(path, error).string();
    const auto entries = readMountTable();
    // The device decides; the longest mount point holding the path breaks ties (bind mounts)
    // and stands in where the device numbers differ (btrfs subvolumes).
    const MountEntry* best = nullptr;
    const MountEntry* bestByPath = nullptr;
    for (const auto& entry : entries) {
        const bool holdsPath = !error && isWithin(resolved, entry.mountPoint);
        // On equal length the later entry wins, which matters when one mount covers another at the
        // same point.
        if (holdsPath && (!bestByPath || entry.mountPoint.size() >= bestByPath->mountPoint.size()))
            bestByPath = &entry;
        // The first device match is taken even if it does not hold the path, so a type is still
        // found when the path could not be resolved.
        if (entry.major == major(status.st_dev) && entry.minor == minor(status.st_dev) &&
            (!best || (holdsPath && entry.mountPoint.size() >= best->mountPoint.size())))
            best = &entry;
    }
    if (!best)
        best = bestByPath;
    if (!best)
        return std::nullopt;
    return best->type;
}

bool BundleDestinationInfo::isFAT() const
{
    if (!fileSystem)
        return false;
    std::string name = *fileSystem;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name == "msdos" || name == "vfat" || name == "fat32";
}

std::optional<std::int64_t> BundleDestinationInfo::maxFileBytes() const
{
    if (!isFAT())
        return std::nullopt;
    // The constant is the first size that no longer fits, hence the minus 1.
    return BundleFormat::fatFileSizeLimit - 1;
}

std::pair<bool, std::int64_t> BundleDestinationInfo::canHold(const BundleSizeEstimate& estimate) const
{
    const std::int64_t total = estimate.totalWithMargin();
    // Unknown free space is 0, so it is refused for any total above 0.
    return {availableFreeBytes >= total, total};
}

namespace BundleDestination {

BundleDestinationInfo inspect(const fs::path& folder)
{
    BundleDestinationInfo info(folder.string());
    std::error_code error;
    info.exists = fs::is_directory(folder, error);
    struct statvfs volume {};
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // before the multiplication so that the product is computed in 64 bits.
    if (::statvfs(folder.c_str(), &volume) == 0)
        info.availableFreeBytes = std::int64_t(volume.f_bavail) * std::int64_t(volume.f_frsize);
    info.fileSystem = fileSystemTypeName(folder);
    if (info.exists) {
        // Writing a real file also shows up a read-only mount, which permission bits alone would
        // not.
        const fs::path probe = folder / probeFileName;
        std::ofstream file(probe, std::ios::binary);
        if (file) {
            file.close();
            // Closing can fail too, so the stream state is read after it; the probe is removed
            // either way.
            info.isWritable = !file.fail();
            fs::remove(probe, error);
        }
    }
    return info;
}

} // namespace BundleDestination

} // namespace engine
