#pragma once

#include <cstdint>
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

// Keeps the display awake by every route the session offers, since a desktop may have any of
// them or none: the session bus's screen saver and the GNOME session manager, on an X server
// the screen saver suspended and display power saving turned off, and the windows' route where
// one is offered. The first hold takes every route, the last release gives them back (power
// saving only when it was on before). Playback never depends on it: with no route at all it
// logs once and still answers.
class LiveDisplaySleepInhibitor final : public DisplaySleepInhibitor {
public:
    LiveDisplaySleepInhibitor();
    ~LiveDisplaySleepInhibitor() override;
    std::optional<std::uint32_t> inhibit(const std::string& reason) override;
    void release(std::uint32_t identifier) override;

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
    void giveRoutesBack();

    struct XServer;
    std::unique_ptr<XServer> m_x;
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
