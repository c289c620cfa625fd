#pragma once

#include "DisplayEngine/Bundle/BundleBranding.h"
#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "Orvella/Model/Branding/CustomerBranding.h"

#include <filesystem>
#include <optional>

namespace orvella {

// The funeral home's branding as the engine's logo overlay: enabled only with content, the
// overlay switched on, a known storage folder and a safe logo; otherwise the engine's
// disabled overlay.
engine::BrandOverlaySettings engineOverlay(const CustomerBranding& branding,
                                           const std::optional<std::filesystem::path>& storageFolder);

// The branding an export carries; nothing when there is neither a name nor a safe logo.
std::optional<engine::BundleBrandingWriteInput>
bundleBrandingInput(const CustomerBranding& branding, const std::optional<std::filesystem::path>& storageFolder);

} // namespace orvella
