/*
 * Checks that holds on the inhibitor keep a display awake and that ending them puts back only what
 * was changed. The first test uses a real X server and watches it over a separate connection. The
 * next one replaces the server with a shared record, so that several inhibitors in one process can
 * play successive or overlapping runs of a program on one display. The last counts how often a
 * window route is taken and given back; that route is offered through a static call and so reaches
 * every inhibitor that holds.
 */
#include "Platform/DisplaySleepInhibitor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>

namespace {

// The test command's X server, read through a connection of the test's own.
class XServerPower {
public:
    // A null connection means only that DISPLAY is not set. xcb_connect() returns an object even
    // when it fails, so usable() asks for the error separately.
    XServerPower() : m_connection(std::getenv("DISPLAY") ? xcb_connect(nullptr, nullptr) : nullptr) {}
    ~XServerPower()
    {
        // A connection that failed is also disconnected, since xcb allocated it all the same.
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool usable() const { return m_connection && !xcb_connection_has_error(m_connection); }
    // Xvfb has none; there only the screen saver can be asked.
    bool hasPowerSaving() const
    {
        // This reply is cached and owned by xcb, so unlike the power info below it must not be
        // freed.
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_dpms_id);
        return extension && extension->present;
    }
    bool powerSavingOn()
    {
        // Asked first because xcb closes the connection when a request goes to an extension the
        // server doesn't have.
        if (!hasPowerSaving())
            return false;
        xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr);
        // A missing reply counts as off, and free() accepts the null pointer.
        const bool on = info && info->state;
        std::free(info);
        return on;
    }
    void setPowerSaving(bool on)
    {
        if (!hasPowerSaving())
            return;
        // Waiting for the check means the server has handled the change before the inhibitor, on
        // its own connection, reads the setting. The result is null or an error that the caller
        // has to free.
        std::free(xcb_request_check(m_connection, on ? xcb_dpms_enable_checked(m_connection)
                                                     : xcb_dpms_disable_checked(m_connection)));
    }

private:
    xcb_connection_t* m_connection;
};

TEST(LiveDisplaySleepInhibitorTest, HoldsTheXServerAwakeUntilTheLastReleaseAndRestoresOnlyWhatItChanged)
{
    XServerPower server;
    if (!server.usable())
        GTEST_SKIP() << "needs the test command's X server";
    // Starting with saving off matters as much as starting with it on: the last release must then
    // leave it off. On a server without power management both rounds expect false.
    for (const bool savingBefore : {true, false}) {
        SCOPED_TRACE(savingBefore ? "power saving on before" : "power saving off before");
        server.setPowerSaving(savingBefore);
        platform::LiveDisplaySleepInhibitor inhibitor;
        const auto first = inhibitor.inhibit("Showing photos");
        const auto second = inhibitor.inhibit("Showing photos");
        ASSERT_TRUE(first && second);
        EXPECT_NE(*first, *second);
        EXPECT_TRUE(inhibitor.routes().xSaverSuspended) << "the server took the screen saver's suspension";
        EXPECT_EQ(inhibitor.routes().xPowerSavingTurnedOff, savingBefore && server.hasPowerSaving());
        EXPECT_FALSE(server.powerSavingOn()) << "display power saving stays armed while a slideshow plays";

        // The saver and power saving stay held until the count of holds reaches zero, so the first
        // of the two releases must change nothing.
        inhibitor.release(*first);
        EXPECT_FALSE(server.powerSavingOn()) << "one slideshow still plays";
        EXPECT_TRUE(inhibitor.routes().xSaverSuspended);
        inhibitor.release(*second);
        EXPECT_FALSE(inhibitor.routes().xSaverSuspended);
        EXPECT_EQ(server.powerSavingOn(), savingBefore && server.hasPowerSaving()) << "the server's own setting comes back";
        EXPECT_FALSE(inhibitor.routes().xPowerSavingTurnedOff);
    }
    server.setPowerSaving(false);
}

// An X server with display power management, as the inhibitor's calls leave it: Xvfb has none.
struct ServerPower {
    bool powerSavingOn = true;
    // A count and not a flag, so a suspension that is repeated or never undone shows up as a
    // number other than the expected 1 or 0.
    int saverSuspended = 0;
};

// Keeps no state of its own. What it changes stays in the shared record after the object is gone,
// as a server's settings outlast one program's connection.
class RecordedScreenPower final : public platform::XScreenPower {
public:
    explicit RecordedScreenPower(std::shared_ptr<ServerPower> server) : m_server(std::move(server)) {}
    bool suspendSaver(bool suspend) override
    {
        m_server->saverSuspended += suspend ? 1 : -1;
        return true;
    }
    bool powerSavingOn() override { return m_server->powerSavingOn; }
    void setPowerSaving(bool on) override { m_server->powerSavingOn = on; }

private:
    std::shared_ptr<ServerPower> m_server;
};

// One display's server and its power record, as each start of a program finds them.
struct Display {
    std::shared_ptr<ServerPower> server = std::make_shared<ServerPower>();
    testing_support::TempDir runtime;

    // Each call describes the same display to another inhibitor. The lambda holds its own shared
    // pointer to the record, and every object it makes acts on that record. The folder is only
    // named here, not created.
    platform::LiveDisplaySleepInhibitor::Server connection() const
    {
        return {[server = server] { return std::make_unique<RecordedScreenPower>(server); }, runtime / "display"};
    }
    // What a process that held power saving off leaves when it is killed: the note, and its
    // holder's file with the lock the kernel let go of.
    void leaveAsAKilledHolderDoes() const
    {
        // Both files are made empty, and the streams close at the end of their statements. No
        // process has a lock on the holder's file, and that sets it apart from the file of a run
        // that is still alive.
        std::filesystem::create_directories(runtime / "display");
        std::ofstream(runtime / "display" / "was-on").flush();
        std::ofstream(runtime / "display" / "holder-4242-1").flush();
        server->powerSavingOn = false;
    }
};

// Whatever ends a run, the user's power saving comes back: by the last release, or by the
// next start when the run ended without one.
TEST(LiveDisplaySleepInhibitorTest, GivesThePowerSavingTheUserHadBackAfterAnyEnd)
{
    {
        SCOPED_TRACE("a run killed while it held");
        Display display;
        display.leaveAsAKilledHolderDoes();
        // Construction alone has to find the note and turn power saving on again; no hold has been
        // taken yet when this is checked.
        platform::LiveDisplaySleepInhibitor nextStart(display.connection());
        EXPECT_TRUE(display.server->powerSavingOn) << "the next start gives back what the killed run kept";
        const auto held = nextStart.inhibit("Showing photos");
        EXPECT_FALSE(display.server->powerSavingOn);
        nextStart.release(*held);
        EXPECT_TRUE(display.server->powerSavingOn);
    }
    {
        SCOPED_TRACE("a run killed while it held, noticed by the next hold");
        Display display;
        platform::LiveDisplaySleepInhibitor early(display.connection());
        // Left behind after the inhibitor was built, so only inhibit() can notice it. The server
        // reads as off at that moment, and without the note that would look like the user's own
        // choice.
        display.leaveAsAKilledHolderDoes();
        const auto held = early.inhibit("Showing photos");
        EXPECT_FALSE(display.server->powerSavingOn);
        EXPECT_TRUE(early.routes().xPowerSavingTurnedOff) << "the user had it on, so this hold gives it back";
        early.release(*held);
        EXPECT_TRUE(display.server->powerSavingOn);
    }
    {
        SCOPED_TRACE("a run that still holds when another starts and ends");
        Display display;
        platform::LiveDisplaySleepInhibitor first(display.connection());
        const auto firstHold = first.inhibit("Showing photos");
        ASSERT_FALSE(display.server->powerSavingOn);
        {
            platform::LiveDisplaySleepInhibitor second(display.connection());
            EXPECT_FALSE(display.server->powerSavingOn) << "a start must not wake a display another run holds";
            // The second run takes and releases its hold while the first still has one, so its
            // last release is not the display's last. Power saving stays off until the first run
            // lets go as well.
            const auto secondHold = second.inhibit("Showing photos");
            second.release(*secondHold);
            EXPECT_FALSE(display.server->powerSavingOn) << "the other run still holds";
        }
        first.release(*firstHold);
        EXPECT_TRUE(display.server->powerSavingOn) << "the last holder gives it back";
    }
    {
        SCOPED_TRACE("the user had it off");
        Display display;
        // Off with no note beside it means the user chose it, so neither the release nor the next
        // start may turn it on.
        display.server->powerSavingOn = false;
        platform::LiveDisplaySleepInhibitor inhibitor(display.connection());
        const auto held = inhibitor.inhibit("Showing photos");
        EXPECT_FALSE(inhibitor.routes().xPowerSavingTurnedOff);
        inhibitor.release(*held);
        platform::LiveDisplaySleepInhibitor nextStart(display.connection());
        EXPECT_FALSE(display.server->powerSavingOn) << "power saving the user had off stays off";
    }
    {
        SCOPED_TRACE("a run that ends holding, in order");
        Display display;
        {
            platform::LiveDisplaySleepInhibitor inhibitor(display.connection());
            // The returned id is dropped, so only the destructor can end this hold; the suspension
            // count has to go from 1 back to 0.
            inhibitor.inhibit("Showing photos");
            EXPECT_EQ(display.server->saverSuspended, 1);
        }
        EXPECT_TRUE(display.server->powerSavingOn);
        EXPECT_EQ(display.server->saverSuspended, 0);
        platform::LiveDisplaySleepInhibitor nextStart(display.connection());
        EXPECT_TRUE(display.server->powerSavingOn);
        EXPECT_FALSE(std::filesystem::exists(display.runtime / "display")) << "nothing is left in the runtime folder";
    }
}

// Stands in for the windows' route (a Wayland compositor's idle inhibition; the real one is
// tested on a compositor in PlatformWindows).
struct CountingWindowRoute final : platform::WindowWakeRoute {
    // Reports success, as the count is at least 1 after a balanced history. Takes and returns
    // share one number, so 0 means that everything was given back.
    bool take() override { return ++taken > 0; }
    void giveBack() override { --taken; }
    int taken = 0;
};

// The windows' layer offers its route when the first window of a show is made, which may come
// after the show's hold was taken.
TEST(LiveDisplaySleepInhibitorTest, TakesTheWindowRouteWithItsOthersAlsoWhenOfferedDuringAHold)
{
    // Declared before the inhibitors, so it outlives both of them and stays valid while they may
    // still call it.
    CountingWindowRoute route;
    platform::LiveDisplaySleepInhibitor early;
    const auto held = early.inhibit("Showing photos");
    // An inhibitor that already holds has to take the route at once, as its next first hold may
    // never come.
    platform::LiveDisplaySleepInhibitor::offerWindowRoute(&route);
    EXPECT_EQ(route.taken, 1) << "offered during a hold";
    EXPECT_TRUE(early.routes().windowRouteTaken);

    platform::LiveDisplaySleepInhibitor later;
    const auto first = later.inhibit("Showing photos");
    const auto second = later.inhibit("Showing photos");
    // One from the early inhibitor and one from the later, whose second hold adds none. The
    // releases then bring it from 2 to 1 and to 0.
    EXPECT_EQ(route.taken, 2) << "one take for each inhibitor's first hold";
    later.release(*first);
    later.release(*second);
    early.release(*held);
    EXPECT_EQ(route.taken, 0) << "every take given back";
    EXPECT_FALSE(early.routes().windowRouteTaken);

    const auto again = early.inhibit("Showing photos");
    // Withdrawn while a hold is on. That hold had raised the count to 1, and the release below
    // leaves it there. Withdrawing also drops the static pointer before the route goes out of
    // scope.
    platform::LiveDisplaySleepInhibitor::offerWindowRoute(nullptr);
    EXPECT_FALSE(early.routes().windowRouteTaken) << "a withdrawn route is no longer counted";
    early.release(*again);
    EXPECT_EQ(route.taken, 1) << "nothing is given back to a route that withdrew";
}

} // namespace
