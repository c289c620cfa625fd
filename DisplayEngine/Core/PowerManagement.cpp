/*
 * Holds at most one display-sleep inhibition, with the optional id as the only record of it.
 */
#include "DisplayEngine/Core/PowerManagement.h"

namespace engine {

PowerManagement::~PowerManagement() { allowDisplaySleep(); }

bool PowerManagement::preventDisplaySleep()
{
    if (m_assertionID)
        return true;
    // A failed attempt leaves the id empty, so a later call tries again.
    m_assertionID = m_inhibitor.inhibit(m_reason);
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
