#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace orvella_testing {

// Gives the test program three offscreen screens of different sizes. Call it while static
// objects are initialised, before the application object starts the platform.
inline bool useThreeOffscreenScreens(const char* name)
{
    // Each process writes its own layout, so copies of the suite running side by side never
    // replace or remove one another's; it is removed when the process ends.
    struct OwnFile {
        std::filesystem::path path;
        ~OwnFile()
        {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    };
    static OwnFile own{std::filesystem::temp_directory_path() /
                       (std::string(name) + "-screens-" + std::to_string(::getpid()) + ".json")};
    const auto& file = own.path;
    std::ofstream(file) << R"({"screens":[
        {"name":"A","x":0,"y":0,"width":1280,"height":720,"logicalDpiX":96,"logicalDpiY":96,"dpr":1},
        {"name":"B","x":1280,"y":0,"width":1024,"height":768,"logicalDpiX":96,"logicalDpiY":96,"dpr":1},
        {"name":"C","x":2304,"y":0,"width":800,"height":600,"logicalDpiX":96,"logicalDpiY":96,"dpr":1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.string()).c_str(), 1);
    return true;
}

} // namespace orvella_testing
