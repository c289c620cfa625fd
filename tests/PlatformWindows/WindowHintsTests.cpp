#include "Platform/WindowHints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(WindowHintsTest, FullScreenWindowCoversTheWholeOfTheScreenItWasGiven)
{
    ASSERT_GE(QGuiApplication::screens().size(), 2) << "runs on the three-screen layout";
    // Not the primary screen: a window that is shown before it has its screen opens there.
    QScreen* target = QGuiApplication::screens().at(1);
    platform::DesktopWindowHints hints;
    QWidget window;
    hints.keepAboveOnEveryWorkspace(window);
    hints.showFullScreenOn(window, *target);

    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_EQ(window.screen(), target);
    EXPECT_EQ(window.geometry(), target->geometry());
}

TEST(WindowHintsTest, KeepingAShownWindowAboveLeavesItShown)
{
    platform::DesktopWindowHints hints;
    QWidget window;
    window.show();
    hints.keepAboveOnEveryWorkspace(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(WindowHintsTest, FakeRemembersTheWindowsThatAsked)
{
    platform::FakeWindowHints hints;
    QWidget window;
    hints.keepAboveOnEveryWorkspace(window);
    hints.showFullScreenOn(window, *QGuiApplication::primaryScreen());
    EXPECT_EQ(hints.keptAbove, std::vector<const QWidget*>{&window});
    EXPECT_EQ(hints.shownFullScreen, std::vector<const QWidget*>{&window});
    EXPECT_EQ(window.geometry(), QGuiApplication::primaryScreen()->geometry());
}

// What the X server holds for the window: the window manager acts on these when it offers
// them; without one they stay as set.
std::vector<std::uint32_t> property(xcb_connection_t* connection, xcb_window_t window, const char* name)
{
    const auto atomCookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    std::vector<std::uint32_t> values;
    if (!atom)
        return values;
    const auto cookie = xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    std::free(atom);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Where the program has an X server of its own, its connection to it.
xcb_connection_t* programsConnection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return QGuiApplication::platformName() == QLatin1String("xcb") && x11 ? x11->connection() : nullptr;
}

TEST(WindowHintsTest, OnX11AWindowAsksToBeAboveOnEveryDesktop)
{
    xcb_connection_t* connection = programsConnection();
    if (!connection)
        GTEST_SKIP() << "no X server";
    platform::DesktopWindowHints hints;
    QWidget window;
    hints.keepAboveOnEveryWorkspace(window);
    hints.showFullScreenOn(window, *QGuiApplication::screens().back());
    QCoreApplication::processEvents();
    const auto handle = static_cast<xcb_window_t>(window.winId());

    const auto states = property(connection, handle, "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN"}) {
        SCOPED_TRACE(state);
        EXPECT_NE(std::find(states.begin(), states.end(), atomNamed(connection, state)), states.end());
    }
    EXPECT_EQ(property(connection, handle, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(window.geometry(), QGuiApplication::screens().back()->geometry());
}

// What a window manager reads: the others are kept with the leader and offered to no taskbar.
TEST(WindowHintsTest, OnX11WindowsShownTogetherAreTransientForTheFirstAndUnlisted)
{
    xcb_connection_t* connection = programsConnection();
    if (!connection)
        GTEST_SKIP() << "no X server";
    // The windows below go to three screens by index: any other display fails here, not in a crash.
    ASSERT_EQ(QGuiApplication::screens().size(), 3) << "runs on the test command's three X screens";
    auto desktop = std::make_shared<platform::DesktopWindowHints>();
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int index = 0; index < 3; ++index) {
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        desktop->keepAboveOnEveryWorkspace(*window);
        desktop->showFullScreenOn(*window, *QGuiApplication::screens().at(index));
        windows.push_back(std::move(window));
    }
    QCoreApplication::processEvents();
    const auto leader = static_cast<std::uint32_t>(windows[0]->winId());
    const auto holds = [&](std::size_t index, const char* state) {
        const auto states = property(connection, static_cast<xcb_window_t>(windows[index]->winId()), "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), atomNamed(connection, state)) != states.end();
    };
    EXPECT_TRUE(property(connection, leader, "WM_TRANSIENT_FOR").empty());
    EXPECT_FALSE(holds(0, "_NET_WM_STATE_SKIP_TASKBAR"));
    for (std::size_t index = 1; index < windows.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(property(connection, static_cast<xcb_window_t>(windows[index]->winId()), "WM_TRANSIENT_FOR"),
                  std::vector<std::uint32_t>{leader});
        EXPECT_TRUE(holds(index, "_NET_WM_STATE_SKIP_TASKBAR"));
        EXPECT_TRUE(holds(index, "_NET_WM_STATE_SKIP_PAGER"));
        EXPECT_TRUE(holds(index, "_NET_WM_STATE_FULLSCREEN"));
    }
}

// Another client holds the X server, which answers no request of the program until it lets go: a
// busy computer's server answers late in the same way. Lets go when told, or at the latest after
// a minute, so that a program waiting on an answer comes back to fail rather than hangs.
class ServerHeld {
public:
    ServerHeld() : m_holder(xcb_connect(nullptr, nullptr))
    {
        xcb_grab_server(m_holder);
        std::free(xcb_get_input_focus_reply(m_holder, xcb_get_input_focus(m_holder), nullptr));
        m_releaser = std::thread([this] {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::minutes(1), [this] { return m_told; });
            m_released = true;
            xcb_ungrab_server(m_holder);
            xcb_flush(m_holder);
        });
    }
    ~ServerHeld()
    {
        release();
        xcb_disconnect(m_holder);
    }
    // Whether it let go before it was told to.
    bool releasedByItself()
    {
        std::lock_guard lock(m_mutex);
        return m_released;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_told = true;
        }
        m_wake.notify_one();
        if (m_releaser.joinable())
            m_releaser.join();
    }

private:
    xcb_connection_t* m_holder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_told = false;
    bool m_released = false;
    std::thread m_releaser;
};

// The hints ask the X server for the names they use as they are made: giving a window its hints
// afterwards, as a wall's first showing does, waits for no answer of a server that is slow to give one.
TEST(WindowHintsTest, OnX11HintsGivenToAWindowWaitForNoAnswerOfTheServer)
{
    xcb_connection_t* connection = programsConnection();
    if (!connection)
        GTEST_SKIP() << "no X server";
    platform::DesktopWindowHints hints;
    // Already on top, so that the hints do not make Qt create the X window again.
    QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    const auto handle = static_cast<xcb_window_t>(window.winId());
    // The answers to everything asked so far are in once a later one is.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    {
        ServerHeld held;
        hints.keepAboveOnEveryWorkspace(window);
        hints.setListed(window, false);
        EXPECT_FALSE(held.releasedByItself()) << "the hints waited for the X server";
    }

    const auto states = property(connection, handle, "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(std::count(states.begin(), states.end(), atomNamed(connection, state)), 1);
    }
    EXPECT_EQ(property(connection, handle, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(property(connection, handle, "_WIN_LAYER"), std::vector<std::uint32_t>{10});
}

} // namespace
