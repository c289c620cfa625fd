#include "DisplayEngine/Core/PowerManagement.h"

#include <mutex>

namespace engine {

namespace {
std::mutex reasonMutex;
std::string& reasonText()
{
    static std::string reason = "Slideshow is active";
    return reason;
}
} // namespace

std::string powerAssertionReason()
{
    std::lock_guard lock(reasonMutex);
    return reasonText();
}

void setPowerAssertionReason(std::string reason)
{
    std::lock_guard lock(reasonMutex);
    reasonText() = std::move(reason);
}

PowerManagement::~PowerManagement() { allowDisplaySleep(); }

bool PowerManagement::preventDisplaySleep()
{
    if (m_assertionID)
        return true;
    m_assertionID = m_inhibitor.inhibit(powerAssertionReason());
    return m_assertionID.has_value();
}

void PowerManagement::allowDisplaySleep()
{
    if (!m_assertionID)
        return;
    m_inhibitor.release(*m_assertionID);
    m_assertionID.reset();
}

} // namespace engine
