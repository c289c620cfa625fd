#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <optional>

namespace engine {

// Whether OpenGL draws in hardware here, asked once. Creating the first OpenGL context loads the
// graphics driver, half a second on two busy cores, so the question may be put ahead on a thread
// of its own; whoever needs the answer first waits only for what is left of it. Main thread only.
class HardwareOpenGl {
public:
    using Check = std::function<bool()>;

    explicit HardwareOpenGl(Check check);
    // Waits for a check still under way: it may use what goes after this.
    ~HardwareOpenGl();
    HardwareOpenGl(const HardwareOpenGl&) = delete;
    HardwareOpenGl& operator=(const HardwareOpenGl&) = delete;

    // Starts the check on a thread of its own, unless it is answered or under way.
    void askAhead();
    // The answer: the check's result, waited for if under way, asked here if never asked.
    bool answer();
    // Until a check under way has finished.
    void wait() const;

    // The process's own, with the checks below.
    static HardwareOpenGl& process();
    // Whether `devices` holds a graphics processor's node: without one no driver draws in
    // hardware, and loading one to find that out holds every library load of the process (the
    // loader's lock) for half a second on two busy cores.
    static bool hasGraphicsDevice(const std::filesystem::path& devices = "/dev");
    // Creates an OpenGL context and reads its renderer: a software rasteriser is no hardware.
    static bool checkRenderer();

private:
    Check m_check;
    std::optional<bool> m_answer;
    std::optional<std::shared_future<bool>> m_ahead;
};

} // namespace engine
