#pragma once

#include <QRect>

#include <string>
#include <vector>

struct xcb_connection_t;

// An Xvfb of its own for a benchmark that times what reaches a real X screen: one screen split
// into the monitors given (side by side, as a desktop with several monitors has them), on the
// first free display number from 150 (or from $BENCH_FIRST_DISPLAY), ended with the object. Programs started with
// `environment()` draw on it; `pixel` reads back what the server holds.
namespace bench {

class XServerForBench {
public:
    explicit XServerForBench(const std::vector<QSize>& monitors);
    ~XServerForBench();
    XServerForBench(const XServerForBench&) = delete;
    XServerForBench& operator=(const XServerForBench&) = delete;

    bool isRunning() const { return m_connection != nullptr; }
    const std::string& display() const { return m_display; }
    // Where each monitor lies on the screen.
    const std::vector<QRect>& monitors() const { return m_monitors; }
    xcb_connection_t* connection() const { return m_connection; }
    unsigned rootWindow() const { return m_root; }
    // The colour the server shows at a point of the screen, 0xRRGGBB.
    unsigned pixel(QPoint at) const;

private:
    std::string m_display;
    std::vector<QRect> m_monitors;
    int m_serverPid = -1;
    xcb_connection_t* m_connection = nullptr;
    unsigned m_root = 0;
};

} // namespace bench
