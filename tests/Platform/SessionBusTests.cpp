/*
 * Checks how SessionBus::neverStartOne settles DBUS_SESSION_BUS_ADDRESS: a non-empty address
 * stays, else a bus socket in the runtime folder is named, else the value becomes "disabled:".
 * Each case sets or unsets both variables, makes the call and reads the result back from the
 * environment. The variables belong to the whole process, so their first values are put back at
 * the end.
 */
#include "Platform/SessionBus.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using namespace platform;
using testing_support::TempDir;

namespace {
std::optional<std::string> variable(const char* name)
{
    // Keeps an unset variable apart from an empty one, which the cases below need, and copies the
    // text before later changes to the environment can invalidate the pointer.
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// A listening socket where the user's bus would be.
int listenAt(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte is held back, so the path ends in a zero even when
    // it is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

TEST(SessionBus, TheNamedBusOrTheUsersOwnOrNoneButNeverANewOne)
{
    TempDir withBus;
    TempDir withoutBus;
    const int bus = listenAt(withBus / "bus");
    ASSERT_GE(bus, 0);
    struct Case {
        const char* name;
        std::optional<std::string> address;
        std::optional<std::string> runtime;
        std::string expected;
    };
    const Case cases[] = {
        {"a bus the environment names", "unix:path=/run/named", withBus.path().string(), "unix:path=/run/named"},
        {"the user's bus in the runtime folder", std::nullopt, withBus.path().string(),
         "unix:path=" + (withBus / "bus").string()},
        {"an empty name counts as none", "", withBus.path().string(), "unix:path=" + (withBus / "bus").string()},
        {"a runtime folder without a bus", std::nullopt, withoutBus.path().string(), "disabled:"},
        {"no runtime folder", std::nullopt, std::nullopt, "disabled:"},
    };
    const auto savedAddress = variable("DBUS_SESSION_BUS_ADDRESS");
    const auto savedRuntime = variable("XDG_RUNTIME_DIR");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("DBUS_SESSION_BUS_ADDRESS", c.address);
        put("XDG_RUNTIME_DIR", c.runtime);
        SessionBus::neverStartOne();
        EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), c.expected);
    }
    put("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    put("XDG_RUNTIME_DIR", savedRuntime);
    ::close(bus);
}
