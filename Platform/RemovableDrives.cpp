/*
 * Lists the drives mounted for a user by reading the mount table line by line. Each mount point is
 * unescaped and normalised, then kept if its parent folder is one of the given parents. By default
 * the parents come from the current user's name; an empty or unusable name yields no parents, and
 * so no drives.
 */
#include "Platform/RemovableDrives.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace platform {

namespace {

// The table writes a space, tab, newline or backslash in a path as a backslash and three
// octal digits.
std::string unescaped(const std::string& field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t index = 0; index < field.size(); ++index) {
        // In \040 the digits give 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three
        // octal digits after it is kept as it stands.
        const bool octal = field[index] == '\\' && index + 3 < field.size()
            && std::all_of(field.begin() + std::ptrdiff_t(index + 1), field.begin() + std::ptrdiff_t(index + 4),
                           [](char digit) { return digit >= '0' && digit <= '7'; });
        if (octal) {
            text.push_back(char(((field[index + 1] - '0') << 6) | ((field[index + 2] - '0') << 3) | (field[index + 3] - '0')));
            index += 3;
        } else {
            text.push_back(field[index]);
        }
    }
    return text;
}

} // namespace

MountTableDrives::MountTableDrives() : MountTableDrives("/proc/self/mountinfo", userMountParents(currentUserName())) {}

MountTableDrives::MountTableDrives(std::filesystem::path table, std::vector<std::filesystem::path> parents)
    : m_table(std::move(table)), m_parents(std::move(parents))
{
}

std::vector<std::filesystem::path> MountTableDrives::userMountParents(const std::string& user)
{
    // The name becomes one path component; a slash or dots would point the parents at other
    // folders.
    if (user.empty() || user.find('/') != std::string::npos || user == "." || user == "..")
        return {};
    return {std::filesystem::path("/media") / user, std::filesystem::path("/run/media") / user};
}

std::string MountTableDrives::currentUserName()
{
    // sysconf gives -1 when it has no limit to report, hence the fallback size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(std::size_t(size > 0 ? size : 16384), '\0');
    passwd entry{};
    passwd* found = nullptr;
    // pw_name points into buffer, so it is copied into the returned string before the buffer goes.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    const char* variable = std::getenv("USER");
    return variable ? variable : "";
}

std::vector<std::filesystem::path> MountTableDrives::mounted() const
{
    std::vector<std::filesystem::path> drives;
    std::ifstream table(m_table);
    std::string line;
    while (std::getline(table, line)) {
        // Mount ID, parent ID, device, root, then the mount point.
        std::istringstream fields(line);
        std::string field;
        int read = 0;
        while (read < 5 && fields >> field)
            ++read;
        if (read < 5)
            continue;
        std::filesystem::path mountPoint = std::filesystem::path(unescaped(field)).lexically_normal();
        // /media/user/STICK has the parent /media/user and is kept; /media/user/STICK/sub is not.
        if (std::find(m_parents.begin(), m_parents.end(), mountPoint.parent_path()) == m_parents.end())
            continue;
        // Mounts stacked on one folder repeat its path in the table.
        if (std::find(drives.begin(), drives.end(), mountPoint) == drives.end())
            drives.push_back(std::move(mountPoint));
    }
    std::sort(drives.begin(), drives.end());
    return drives;
}

} // namespace platform
