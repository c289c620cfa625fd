/*
 * Opens shared libraries at run time by name and looks up their symbols, first with a folder set
 * as the only source, then without one. A probe library copied into a temporary folder plays the
 * carried library, and zlib the one the computer has. The folder is a setting of the whole
 * process, so the tests that set it clear it at their end.
 */
#include "Platform/LibraryOnDemand.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

using namespace platform;
using testing_support::TempDir;

TEST(LibraryOnDemand, WithAFolderNamedALibraryIsOpenedThereOrNotAtAll)
{
    TempDir folder;
    std::filesystem::copy_file(ORVELLA_RESIDENT_PROBE, folder / "libondemandprobe.so.1");
    LibraryOnDemand::setFolder(folder.path());

    // The computer has this one, the folder does not: it is missing, not taken from the computer.
    const LibraryOnDemand computers({"libz.so.1"});
    ASSERT_TRUE(computers.missing());
    // The message must name the full path that was tried in the folder.
    EXPECT_NE(computers.missing()->find((folder / "libz.so.1").string()), std::string::npos) << *computers.missing();
    EXPECT_FALSE(computers.symbol(0, "zlibVersion"));

    const LibraryOnDemand carried({"libondemandprobe.so.1"});
    EXPECT_FALSE(carried.missing());
    void* step = carried.symbol(0, "residentProbeStep");
    ASSERT_TRUE(step);
    // Loaded from a copy in memory of the folder's file, which no mapping names.
    Dl_info info{};
    ASSERT_NE(::dladdr(step, &info), 0);
    std::error_code error;
    // The name the loader reports is itself a link, so its target is read to learn what was really
    // opened.
    const auto copy = std::filesystem::read_symlink(info.dli_fname, error).string();
    // Only the beginning is compared, because the kernel adds a note to the name of a file that
    // exists only in memory.
    EXPECT_EQ(copy.rfind("/memfd:libondemandprobe.so.1", 0), 0u) << info.dli_fname << " " << copy;
    EXPECT_EQ(testing_support::readFile(info.dli_fname), testing_support::readFile(folder / "libondemandprobe.so.1"));
    EXPECT_EQ(testing_support::readFile("/proc/self/maps").find((folder / "libondemandprobe.so.1").string()),
              std::string::npos);
    LibraryOnDemand::setFolder(std::nullopt);
}

TEST(LibraryOnDemand, ALibraryThatCouldNotBeReadIsReadAgainAtTheNextAsking)
{
    TempDir folder;
    LibraryOnDemand::setFolder(folder.path());
    const LibraryOnDemand later({"libondemandlater.so.1"});
    // This first asking fails and must not be remembered: the same object is asked again once the
    // file is there.
    ASSERT_TRUE(later.missing());
    EXPECT_FALSE(later.symbol(0, "residentProbeStep"));
    // The stick is back.
    std::filesystem::copy_file(ORVELLA_RESIDENT_PROBE, folder / "libondemandlater.so.1");
    EXPECT_FALSE(later.missing());
    EXPECT_TRUE(later.symbol(0, "residentProbeStep"));
    LibraryOnDemand::setFolder(std::nullopt);
}

TEST(LibraryOnDemand, WithoutAFolderALibraryIsFoundAsTheProgramsOwnAre)
{
    LibraryOnDemand::setFolder(std::nullopt);
    const LibraryOnDemand computers({"libz.so.1"});
    EXPECT_FALSE(computers.missing());
    EXPECT_TRUE(computers.symbol(0, "zlibVersion"));
}
