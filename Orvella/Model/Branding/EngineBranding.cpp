/*
 * Translates the customer's branding into the two forms the engine takes: a live logo overlay and
 * the input for an export. Both paths clamp the overlay and check the logo path again, so they
 * also accept a branding that was never normalised. Only the live overlay gets an image path; the
 * export carries its logo source separately.
 */
#include "Orvella/Model/Branding/EngineBranding.h"

#include "Platform/Text.h"

namespace orvella {

namespace {
// Matching by text keeps the two enums independent of each other's order and values.
engine::OverlayCorner engineCorner(OverlayCorner corner)
{
    return engine::fromEnumText<engine::OverlayCorner>(engine::enumText(corner))
        .value_or(engine::BrandOverlaySettings::defaultCorner);
}

engine::BrandOverlaySettings overlaySettings(const BrandOverlayConfig& overlay)
{
    engine::BrandOverlaySettings settings;
    settings.enabled = overlay.enabled;
    settings.corner = engineCorner(overlay.corner);
    settings.sizePercent = overlay.sizePercent;
    settings.opacity = overlay.opacity;
    settings.marginPercent = overlay.marginPercent;
    return settings;
}
} // namespace

engine::BrandOverlaySettings engineOverlay(const CustomerBranding& branding,
                                           const std::optional<std::filesystem::path>& storageFolder)
{
    const auto overlay = branding.overlay.clamped();
    const auto logo = branding.safeLogoPath();
    if (!branding.hasContent() || !overlay.enabled || !storageFolder || !logo)
        return engine::BrandOverlaySettings{};
    auto settings = overlaySettings(overlay);
    settings.imagePath = (*storageFolder / *logo).string();
    return settings;
}

std::optional<engine::BundleBrandingWriteInput>
bundleBrandingInput(const CustomerBranding& branding, const std::optional<std::filesystem::path>& storageFolder)
{
    const auto logo = branding.safeLogoPath();
    const bool hasName =
        branding.displayName && !platform::Text::trimWhitespaceAndNewlines(*branding.displayName).empty();
    if (!hasName && !logo)
        return std::nullopt;
    // Without a storage folder the export still goes ahead, just with no logo source. The display
    // name is passed on as held, not trimmed.
    std::optional<std::filesystem::path> logoSource;
    if (storageFolder && logo)
        logoSource = *storageFolder / *logo;
    return engine::BundleBrandingWriteInput(branding.displayName, logoSource, branding.showOnHoldingScreen,
                                            overlaySettings(branding.overlay.clamped()));
}

} // namespace orvella
