#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The removable drives (USB sticks, memory cards) the desktop has mounted for this user.
class RemovableDrives {
public:
    virtual ~RemovableDrives() = default;
    // Their mount points, in name order.
    virtual std::vector<std::filesystem::path> mounted() const = 0;
};

// Reads the kernel's mount table of this process: a drive is a mount point directly inside
// one of the folders where the desktop mounts a user's drives (/media/<user> and
// /run/media/<user>). Outside input: a table that cannot be read, or a line that does not
// parse, gives no drive.
class MountTableDrives final : public RemovableDrives {
public:
    MountTableDrives();
    MountTableDrives(std::filesystem::path table, std::vector<std::filesystem::path> parents);

    std::vector<std::filesystem::path> mounted() const override;

    static std::vector<std::filesystem::path> userMountParents(const std::string& user);
    // The name of the user this process runs as; empty when the system knows none.
    static std::string currentUserName();

private:
    std::filesystem::path m_table;
    std::vector<std::filesystem::path> m_parents;
};

class FakeRemovableDrives final : public RemovableDrives {
public:
    std::vector<std::filesystem::path> mounted() const override { return drives; }
    std::vector<std::filesystem::path> drives;
};

} // namespace platform
