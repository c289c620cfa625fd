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

// Keeps the display awake by every route the session offers, since a desktop may have any of
// them or none: the session bus's screen saver and the GNOME session manager, and on an X
// server the screen saver suspended and display power saving turned off. The first hold takes
// every route, the last release gives them back (power saving only when it was on before).
// Playback never depends on it: with no route at all it logs once and still answers.
class LiveDisplaySleepInhibitor final : public DisplaySleepInhibitor {
public:
    LiveDisplaySleepInhibitor();
    ~LiveDisplaySleepInhibitor() override;
    std::optional<std::uint32_t> inhibit(const std::string& reason) override;
    void release(std::uint32_t identifier) override;

    // Routes taken by the holds now in force.
    struct Routes {
        std::optional<std::uint32_t> screenSaverCookie;
        std::optional<std::uint32_t> sessionManagerCookie;
        bool xSaverSuspended = false;
        bool xPowerSavingTurnedOff = false;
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
