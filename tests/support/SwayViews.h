#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A window as a running sway shows it, read through its control socket (SWAYSOCK, as
// .ci/test-wayland sets it).
struct SwayView {
    std::int64_t pid = 0;
    std::string title;
    // The name the program gave the compositor; empty where it gave none.
    std::string appId;
    // The compositor's own verdict: it will not idle while this window is up.
    bool idleInhibited = false;
    // The window's program asked for it through the idle-inhibit protocol.
    bool applicationInhibitor = false;
};

// Empty when no sway answers.
std::vector<SwayView> swayViews();

} // namespace testing_support
