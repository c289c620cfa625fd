#include "Platform/ResidentCode.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;
using testing_support::TempDir;

namespace {

using Step = int (*)(int);
using Sum = unsigned long (*)();

struct Probe {
    void* handle = nullptr;
    Step step = nullptr;
    Sum sum = nullptr;
};

// A copy of the probe library loaded from the folder, as the player loads its own from a stick.
Probe loadCopy(const std::filesystem::path& folder)
{
    const auto copy = folder / "libresidentprobe.so";
    std::filesystem::copy_file(ORVELLA_RESIDENT_PROBE, copy);
    Probe probe;
    probe.handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (probe.handle) {
        probe.step = reinterpret_cast<Step>(::dlsym(probe.handle, "residentProbeStep"));
        probe.sum = reinterpret_cast<Sum>(::dlsym(probe.handle, "residentProbeSum"));
    }
    return probe;
}

unsigned long expectedSum()
{
    unsigned long sum = 0;
    for (std::size_t index = 0; index < 256 * 1024; ++index)
        sum += static_cast<unsigned char>(index * 7 + 1);
    return sum;
}

// The permissions of every mapping that names the file.
std::vector<std::string> mappingsOf(const std::filesystem::path& file)
{
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(" " + file.string()) != std::string::npos)
            found.push_back(line.substr(line.find(' ') + 1, 4));
    }
    return found;
}

// What the library's file holds is replaced by zeros: every page the process would still read
// from the file reads zeros, as every page it would read from a pulled stick fails.
void overwrite(const std::filesystem::path& file)
{
    const auto size = std::filesystem::file_size(file);
    std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out).write(std::string(size, '\0').data(),
                                                                             static_cast<std::streamsize>(size));
}

} // namespace

TEST(ResidentCode, ALibraryKeepsWorkingWhenItsFileIsGone)
{
    TempDir dir;
    const auto probe = loadCopy(dir.path());
    ASSERT_TRUE(probe.step && probe.sum) << ::dlerror();
    EXPECT_EQ(probe.step(1), 2 + 3 + 41);

    ResidentCode::follow(dir.path());
    const auto summary = ResidentCode::keep();
    ResidentCode::follow(std::nullopt);
    EXPECT_TRUE(summary.complete);
    EXPECT_GT(summary.bytes, 256u * 1024u) << "the probe's own pages were copied";
    // Its writable data keeps its place, every page of it now the process's own copy.
    for (const auto& permissions : mappingsOf(dir / "libresidentprobe.so"))
        EXPECT_EQ(permissions, "rw-p") << "a read-only or executable mapping still reads the file";

    overwrite(dir / "libresidentprobe.so");
    EXPECT_EQ(probe.sum(), expectedSum()) << "read-only data never read before comes from memory";
    EXPECT_EQ(probe.step(2), 4 + 6 + 42) << "code, relocated pointers and written data survive";
}

TEST(ResidentCode, WithoutACopyTheLibraryReadsWhatItsFileHoldsNow)
{
    // The fault the copy exists for: the same library, its file gone, fails whoever runs it.
    EXPECT_EXIT(
        {
            TempDir dir;
            const auto probe = loadCopy(dir.path());
            if (!probe.sum)
                std::_Exit(0);
            overwrite(dir / "libresidentprobe.so");
            std::_Exit(probe.sum() == expectedSum() ? 0 : 2);
        },
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
}

TEST(ResidentCode, FollowsNothingUntilTold)
{
    ResidentCode::follow(std::nullopt);
    EXPECT_FALSE(ResidentCode::isFollowing());
    const auto summary = ResidentCode::keep();
    EXPECT_EQ(summary.mappings, 0u);
    EXPECT_TRUE(summary.complete);
}

TEST(ResidentCode, FromNowOnALibraryLoadedLaterIsKeptToo)
{
    TempDir dir;
    ResidentCode::follow(dir.path());
    std::atomic<std::size_t> passes{0};
    ResidentCode::keepFromNowOn([&passes](const ResidentCode::Summary&) { ++passes; });
    const auto probe = loadCopy(dir.path());
    ASSERT_TRUE(probe.step && probe.sum) << ::dlerror();
    const auto file = dir / "libresidentprobe.so";
    // The pass tells of itself once its mappings are swapped, a moment after they show.
    const bool kept = testing_support::waitUntil([&] {
        const auto mappings = mappingsOf(file);
        return passes.load() >= 1 && !mappings.empty()
            && std::all_of(mappings.begin(), mappings.end(), [](const std::string& p) { return p == "rw-p"; });
    });
    ResidentCode::follow(std::nullopt);
    ASSERT_TRUE(kept) << "the library loaded after the start still reads its file, or no pass told of itself ("
                      << passes.load() << " passes)";
    overwrite(file);
    EXPECT_EQ(probe.sum(), expectedSum());
    EXPECT_EQ(probe.step(2), 4 + 6 + 41) << "code and written data survive";
}
