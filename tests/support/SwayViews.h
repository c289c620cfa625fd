#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A rectangle in the compositor's layout, as its control socket reports it.
struct SwayRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SwayRect&) const = default;
};

// A window as a running sway shows it, read through its control socket (SWAYSOCK, as
// .ci/test-wayland sets it).
struct SwayView {
    std::int64_t id = 0; // the compositor's own, for its commands
    std::int64_t pid = 0;
    std::string title;
    // The name the program gave the compositor; empty where it gave none.
    std::string appId;
    // The compositor's own verdict: it will not idle while this window is up.
    bool idleInhibited = false;
    // The window's program asked for it through the idle-inhibit protocol.
    bool applicationInhibitor = false;
    bool fullScreen = false;
    // It holds the keyboard.
    bool focused = false;
    // The output whose workspace holds it, and where it lies.
    std::string output;
    SwayRect rect;
    // The part of it the compositor gives the program's content, and the part the program says
    // it has drawn, which follows once it has taken in what the compositor last told it.
    SwayRect content;
    SwayRect drawn;
    // The program has taken in the size, and with it the state (full screen, the keyboard),
    // the compositor last gave the window.
    bool isSettled() const { return drawn.width == content.width && drawn.height == content.height; }
};

struct SwayOutput {
    std::string name;
    SwayRect rect;
};

// Empty when no sway answers: the one at SWAYSOCK, or at the control socket given.
std::vector<SwayView> swayViews(const std::string& controlSocket = {});
std::vector<SwayOutput> swayOutputs(const std::string& controlSocket = {});

} // namespace testing_support
