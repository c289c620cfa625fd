#pragma once

#include "Platform/DisplaySleepInhibitor.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// The reason shown for the display-sleep inhibition; hosts set their own at start-up and
// it is read each time an inhibition is taken.
std::string powerAssertionReason();
void setPowerAssertionReason(std::string reason);

// Keeps the display awake while a slideshow plays, through the inhibitor it is given, which
// outlives it; one per view model.
class PowerManagement {
public:
    explicit PowerManagement(platform::DisplaySleepInhibitor& inhibitor) : m_inhibitor(inhibitor) {}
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
    std::optional<std::uint32_t> m_assertionID;
};

} // namespace engine
