#include "Platform/RemovableDrives.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
namespace fs = std::filesystem;
using testing_support::TempDir;

// The table as the kernel writes it: only mount points directly inside the user's drive
// folders are drives, each once, in name order, with escaped characters restored.
TEST(RemovableDrivesTest, DrivesAreTheMountsDirectlyInsideTheUsersDriveFolders)
{
    TempDir dir;
    testing_support::writeFile(dir / "mountinfo",
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "90 22 8:17 / /run/media/ann/Card\\040One rw,nosuid,nodev shared:50 - exfat /dev/sdb1 rw\n"
        "91 22 8:33 / /media/ann/STICK rw,nosuid,nodev shared:51 - vfat /dev/sdc1 rw,uid=1000\n"
        "92 22 0:50 / /media/ann rw shared:52 - tmpfs tmpfs rw\n"
        "93 22 8:49 / /media/bob/THEIRS rw shared:53 - vfat /dev/sdd1 rw\n"
        "94 91 0:51 / /media/ann/STICK/inner rw shared:54 - tmpfs tmpfs rw\n"
        "95 22 8:65 / /mnt/usb rw shared:55 - vfat /dev/sde1 rw\n"
        "96 22 8:33 / /media/ann/STICK rw,nosuid shared:56 - vfat /dev/sdc1 rw\n"
        "97 22 8:81 / /media/ann/Back\\134slash rw shared:57 - vfat /dev/sdf1 rw\n"
        "98 22\n"
        "\n");
    const MountTableDrives drives(dir / "mountinfo", MountTableDrives::userMountParents("ann"));
    EXPECT_EQ(drives.mounted(), (std::vector<fs::path>{"/media/ann/Back\\slash", "/media/ann/STICK",
                                                       "/run/media/ann/Card One"}));

    EXPECT_TRUE(MountTableDrives(dir / "absent", MountTableDrives::userMountParents("ann")).mounted().empty());
    for (const char* user : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(user);
        EXPECT_TRUE(MountTableDrives::userMountParents(user).empty());
    }
}

// This process's own table, as the live drives read it: the kernel's file systems sit
// directly inside the root.
TEST(RemovableDrivesTest, TheLiveTableIsThisProcesssMounts)
{
    const auto mounts = MountTableDrives("/proc/self/mountinfo", {"/"}).mounted();
    EXPECT_NE(std::find(mounts.begin(), mounts.end(), fs::path("/proc")), mounts.end());
    for (const fs::path& drive : MountTableDrives().mounted()) {
        const auto parents = MountTableDrives::userMountParents(MountTableDrives::currentUserName());
        EXPECT_NE(std::find(parents.begin(), parents.end(), drive.parent_path()), parents.end()) << drive;
    }
}
