/*
 * Judges an opened bundle's name by what is left after trimming, so a blank name acts like an
 * absent one: it gives no content and yields to the fallback.
 */
#include "DisplayEngine/Bundle/BundleBranding.h"

#include "Platform/Text.h"

namespace engine {

bool OpenedBundleBranding::hasContent() const
{
    return (m_displayName && !platform::Text::trimWhitespaceAndNewlines(*m_displayName).empty()) || m_logo.has_value();
}

std::string OpenedBundleBranding::displayName(std::string_view fallback) const
{
    if (m_displayName) {
        const auto trimmed = platform::Text::trimWhitespaceAndNewlines(*m_displayName);
        if (!trimmed.empty())
            return std::string(trimmed);
    }
    return std::string(fallback);
}

} // namespace engine
