#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace platform {

// Keeps the display awake while a slideshow plays.
class DisplaySleepInhibitor {
public:
    virtual ~DisplaySleepInhibitor() = default;
    // Answers an identifier for the held inhibition, or nothing when it could not be taken.
    virtual std::optional<std::uint32_t> inhibit(const std::string& reason) = 0;
    virtual void release(std::uint32_t identifier) = 0;

    static DisplaySleepInhibitor& current();
    static void setCurrent(std::shared_ptr<DisplaySleepInhibitor> inhibitor);
};

// A route that works through the program's windows (a Wayland compositor's idle inhibition),
// so it lives with the windows and is offered from there. Main thread.
class WindowWakeRoute {
public:
    virtual ~WindowWakeRoute() = default;
    // Answers whether the route is now in force. Takes and give-backs come in pairs.
    virtual bool take() = 0;
    virtual void giveBack() = 0;
};

// The X server's screen saver and display power saving, as the inhibitor asks them.
class XScreenPower {
public:
    virtual ~XScreenPower() = default;
    // The suspension is the asking connection's: the server ends it when the connection goes.
    virtual bool suspendSaver(bool suspend) = 0;
    // False where the server has no display power management.
    virtual bool powerSavingOn() = 0;
    virtual void setPowerSaving(bool on) = 0;
};

// Keeps the display awake by every route the session offers, since a desktop may have any of
// them or none: the session bus's screen saver and the GNOME session manager, on an X server
// the screen saver suspended and display power saving turned off, and the windows' route where
// one is offered. The first hold takes every route, the last release gives them back (power
// saving only when it was on before). Playback never depends on it: with no route at all it
// logs once and still answers.
//
// Power saving is the whole server's and outlives the process, so turning it off is written
// down first in a folder of the session's runtime: a process that dies holding it (killed,
// crashed) leaves the note, and the next inhibitor made on that display (the next start) turns
// power saving back on. Every holder, of any process, keeps a lock there while it holds; the
// last one alive gives it back.
class LiveDisplaySleepInhibitor final : public DisplaySleepInhibitor {
public:
    struct Server {
        // A connection of the inhibitor's own, made at the first hold.
        std::function<std::unique_ptr<XScreenPower>()> connect;
        // Where power saving turned off is noted, one folder per display.
        std::filesystem::path powerRecord;
    };
    // The X server at DISPLAY, noted in the runtime folder.
    static Server displayServer();

    explicit LiveDisplaySleepInhibitor(Server server = displayServer());
    ~LiveDisplaySleepInhibitor() override;
    std::optional<std::uint32_t> inhibit(const std::string& reason) override;
    void release(std::uint32_t identifier) override;

    // Gives back every route every live inhibitor holds, as when the program ends (their holds
    // stay counted). Main thread.
    static void giveEveryRouteBack();

    // Every live inhibitor takes the route with its others from now on, at once where it holds
    // already. The route stays offered until it withdraws itself with nullptr.
    static void offerWindowRoute(WindowWakeRoute* route);

    // Routes taken by the holds now in force.
    struct Routes {
        std::optional<std::uint32_t> screenSaverCookie;
        std::optional<std::uint32_t> sessionManagerCookie;
        bool xSaverSuspended = false;
        bool xPowerSavingTurnedOff = false;
        bool windowRouteTaken = false;
    };
    const Routes& routes() const { return m_routes; }

private:
    void takeRoutes(const std::string& reason);
    // ending: the process is about to end.
    void giveRoutesBack(bool ending = false);
    void takePowerSaving();
    void givePowerSavingBack();
    XScreenPower& x();

    Server m_server;
    std::unique_ptr<XScreenPower> m_x;
    // This holder's lock in the power record while it has power saving off.
    int m_powerLock = -1;
    std::uint64_t m_powerSerial = 0;
    std::set<std::uint32_t> m_held;
    std::uint32_t m_next = 1;
    Routes m_routes;
};

class FakeDisplaySleepInhibitor final : public DisplaySleepInhibitor {
public:
    std::optional<std::uint32_t> inhibit(const std::string& reason) override;
    void release(std::uint32_t identifier) override;

    bool failNext = false;
    std::set<std::uint32_t> held;
    std::string lastReason;
    int inhibitCalls = 0;
    int releaseCalls = 0;

private:
    std::uint32_t m_next = 1;
};

} // namespace platform
