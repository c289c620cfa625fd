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

// org.freedesktop.ScreenSaver on the session bus. Without a bus (a bare console, CI) it
// logs once and hands out local identifiers, so playback never depends on it.
class ScreenSaverInhibitor final : public DisplaySleepInhibitor {
public:
    std::optional<std::uint32_t> inhibit(const std::string& reason) override;
    void release(std::uint32_t identifier) override;

private:
    std::set<std::uint32_t> m_local;
    std::uint32_t m_nextLocal = 0x80000000u;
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
