/*
 * Brings up an Xvfb, splits its screen into monitors and takes it down again. The constructor lays
 * out the monitors, picks a free display number, starts the server, waits for a connection and
 * then runs xrandr once for each monitor. If no number is free, or the server does not start or
 * answer, it returns early with m_connection null, the state that isRunning and pixel test for.
 */
#include "support/XServerForBench.h"

#include "support/ProcessMemory.h"
#include "support/Spawn.h"

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace bench {

XServerForBench::XServerForBench(const std::vector<QSize>& monitors)
{
    // Monitors stand left to right with their tops aligned: 1920x1080 and 1280x1024 lie at x 0 and
    // 1920 on a screen of 3200x1080.
    int width = 0;
    int height = 0;
    for (const QSize& monitor : monitors) {
        m_monitors.emplace_back(QPoint(width, 0), monitor);
        width += monitor.width();
        height = std::max(height, monitor.height());
    }
    // Where several people share the machine, each keeps to the display numbers given to them.
    int first = 150;
    // atoi gives 0 for text that is not a number, so such a value leaves 150 in place.
    if (const char* from = std::getenv("BENCH_FIRST_DISPLAY"); from && std::atoi(from) > 0)
        first = std::atoi(from);
    // Tries fifty numbers, 150 to 199 by default; a lock file or a socket is enough to rule one
    // out.
    for (int number = first; number < first + 50 && m_display.empty(); ++number) {
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")
            && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            m_display = ":" + std::to_string(number);
    }
    if (m_display.empty())
        return;
    // Without -noreset the monitors vanish whenever the last client leaves.
    m_serverPid = spawnProcess({"Xvfb", m_display, "-screen", "0",
                               std::to_string(width) + "x" + std::to_string(height) + "x24", "+extension", "RANDR",
                               "+extension", "DAMAGE", "-nolisten", "tcp", "-noreset"},
                                 std::nullopt, ChildOutput::discarded);
    if (m_serverPid < 0)
        return;
    // The server needs time before it accepts clients: 200 tries 25 ms apart allow about five
    // seconds.
    for (int attempt = 0; attempt < 200 && !m_connection; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        xcb_connection_t* connection = xcb_connect(m_display.c_str(), nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for and
        // the object still released.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            continue;
        }
        m_connection = connection;
    }
    if (!m_connection)
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    for (std::size_t index = 0; index < m_monitors.size(); ++index) {
        // The first of the two monitors above becomes "1920/508x1080/285+0+0", the second
        // "1280/338x1024/270+1920+0"; the division drops fractions.
        const QRect& monitor = m_monitors[index];
        // Millimetres for 96 dots an inch; the server's own output is the first monitor.
        const std::string geometry = std::to_string(monitor.width()) + "/" + std::to_string(monitor.width() * 254 / 960)
            + "x" + std::to_string(monitor.height()) + "/" + std::to_string(monitor.height() * 254 / 960) + "+"
            + std::to_string(monitor.x()) + "+0";
        // The star makes the first monitor the primary one.
        const std::string name = (index == 0 ? "*" : "") + std::string("BENCH-") + std::to_string(index + 1);
        const auto ran = runProgram({"env", "DISPLAY=" + m_display, "xrandr", "--setmonitor", name, geometry,
                                     index == 0 ? "screen" : "none"});
        if (!ran.succeeded)
            std::fprintf(stderr, "xrandr --setmonitor %s failed\n", name.c_str());
    }
}

XServerForBench::~XServerForBench()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    // The test matters because kill with -1 would signal every process this user may signal.
    // Waiting afterwards reaps the server.
    if (m_serverPid > 0) {
        ::kill(m_serverPid, SIGTERM);
        int status = 0;
        ::waitpid(m_serverPid, &status, 0);
    }
}

unsigned XServerForBench::pixel(QPoint at) const
{
    if (!m_connection)
        return 0;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
        nullptr);
    // A point outside the screen is answered with an error and no reply, so it reads as 0, the
    // same as black.
    if (!reply)
        return 0;
    unsigned value = 0;
    if (xcb_get_image_data_length(reply) >= 4) {
        const uint8_t* bytes = xcb_get_image_data(reply);
        // The bytes come as blue, green, red: 99 66 33 gives 0x336699.
        value = unsigned(bytes[2]) << 16 | unsigned(bytes[1]) << 8 | bytes[0];
    }
    std::free(reply);
    return value;
}

} // namespace bench
