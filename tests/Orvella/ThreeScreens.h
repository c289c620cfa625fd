#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace orvella_testing {

// Gives the test program three offscreen screens of different sizes. Call it while static
// objects are initialised, before the application object starts the platform.
inline bool useThreeOffscreenScreens(const char* name)
{
    // Test processes run side by side: each writes its own copy and renames it into place, so
    // none ever reads a half-written layout.
    const auto file = std::filesystem::temp_directory_path() / (std::string(name) + "-screens.json");
    auto own = file;
    own += "." + std::to_string(::getpid());
    std::ofstream(own) << R"({"screens":[
        {"name":"A","x":0,"y":0,"width":1280,"height":720,"logicalDpiX":96,"logicalDpiY":96,"dpr":1},
        {"name":"B","x":1280,"y":0,"width":1024,"height":768,"logicalDpiX":96,"logicalDpiY":96,"dpr":1},
        {"name":"C","x":2304,"y":0,"width":800,"height":600,"logicalDpiX":96,"logicalDpiY":96,"dpr":1}]})";
    std::filesystem::rename(own, file);
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.string()).c_str(), 1);
    return true;
}

} // namespace orvella_testing
