#include "Platform/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace platform::SessionBus {

void neverStartOne()
{
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && named[0] != '\0')
        return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat status {};
        if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
            return;
        }
    }
    // An address of no known kind: the connection fails at once, and nothing is started.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace platform::SessionBus
