#pragma once

#include "Platform/DisplaySleepInhibitor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace engine {

// Keeps the display awake while a slideshow plays, through the inhibitor it is given, which
// outlives it, giving the reason the program's start-up chose; one per view model.
class PowerManagement {
public:
    PowerManagement(platform::DisplaySleepInhibitor& inhibitor, std::string reason)
        : m_inhibitor(inhibitor), m_reason(std::move(reason))
    {
    }
    // A held inhibition is released: it must not outlive its slideshow.
    ~PowerManagement();
    PowerManagement(const PowerManagement&) = delete;
    PowerManagement& operator=(const PowerManagement&) = delete;

    std::optional<std::uint32_t> assertionID() const { return m_assertionID; }
    bool isPreventingSleep() const { return m_assertionID.has_value(); }

    // True when an inhibition is held afterwards; a second call takes no second one.
    bool preventDisplaySleep();
    void allowDisplaySleep();

private:
    platform::DisplaySleepInhibitor& m_inhibitor;
    const std::string m_reason;
    std::optional<std::uint32_t> m_assertionID;
};

} // namespace engine
