/*
 * Finds the running program's file, even when it was started through the dynamic loader. The
 * process's own link is asked first; if it cannot be read or names a loader, the file mapped at
 * this code's address is taken.
 */
#include "Platform/ExecutableLocation.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {

namespace {
bool isDynamicLoader(const std::filesystem::path& file)
{
    // Searching from position 0 only makes this a prefix test: "ld-linux-x86-64.so.2" matches,
    // "my-ld.so" does not.
    return file.filename().string().rfind("ld-linux", 0) == 0 || file.filename().string().rfind("ld.so", 0) == 0;
}

// The mapping in /proc/self/maps that holds this function's code.
std::filesystem::path mappedFileOfOwnCode()
{
    const auto address = reinterpret_cast<std::uintptr_t>(&mappedFileOfOwnCode);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode;
        fields >> range >> permissions >> offset >> device >> inode;
        const auto dash = range.find('-');
        if (dash == std::string::npos)
            continue;
        const auto low = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto high = std::stoull(range.substr(dash + 1), nullptr, 16);
        // The upper end is exclusive: 1000-2000 holds 1fff but not 2000.
        if (address < low || address >= high)
            continue;
        std::string path;
        // Reads to the end of the line, so a path with spaces stays whole.
        std::getline(fields >> std::ws, path);
        return path;
    }
    return {};
}
} // namespace

std::filesystem::path executablePath()
{
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !isDynamicLoader(self))
        return self;
    auto mapped = mappedFileOfOwnCode();
    if (!mapped.empty() && mapped.is_absolute())
        return std::filesystem::weakly_canonical(mapped, error);
    // Still the loader's path here, or empty when the link could not be read.
    return self;
}

} // namespace platform
