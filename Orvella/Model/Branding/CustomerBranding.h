#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orvella {

// The main program's own corner names; the engine's corner is converted by name.
enum class OverlayCorner { topLeft, topRight, bottomLeft, bottomRight };

// Text that names no corner (compared without surrounding white space, ignoring case) and
// no text at all both give bottomRight.
OverlayCorner overlayCornerLenient(const std::optional<std::string>& text);

struct BrandOverlayConfig {
    static constexpr double defaultSizePercent = 12;
    static constexpr double defaultOpacity = 0.6;
    static constexpr double defaultMarginPercent = 2;

    bool enabled = false;
    OverlayCorner corner = OverlayCorner::bottomRight;
    double sizePercent = defaultSizePercent;
    double opacity = defaultOpacity;
    double marginPercent = defaultMarginPercent;

    bool operator==(const BrandOverlayConfig&) const = default;

    // Size 3 to 15, opacity 0.15 to 1, margin 1 to 5; a number that is not finite its default.
    BrandOverlayConfig clamped() const;
};

// The funeral home's name and logo ("branding.json"). People edit the file by hand, so it is
// read leniently: every key optional, a key's first letter in either case, wrong types absent.
struct CustomerBranding {
    static constexpr std::size_t maxDisplayNameCharacters = 60;
    static constexpr const char* logoFolderName = "branding";

    std::int64_t version = 1;
    std::optional<std::string> displayName;
    std::optional<std::string> logoFile;
    std::optional<std::string> logoOriginalName;
    bool showOnHoldingScreen = true;
    bool showOnControlWindow = true;
    BrandOverlayConfig overlay;

    bool operator==(const CustomerBranding&) const = default;

    CustomerBranding normalized() const;
    // The trimmed logo path when it is "branding/<file name>" exactly; nothing otherwise, so
    // the logo can only ever be a file directly inside the storage folder's "branding".
    std::optional<std::string> safeLogoPath() const;
    bool hasContent() const;
    std::string resolvedName(const std::string& fallback) const;

    // Fails (raises engine::DecodingError) only when the value is not an object.
    static CustomerBranding fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

} // namespace orvella

template <>
struct engine::EnumTexts<orvella::OverlayCorner> {
    static constexpr EnumTextTable<orvella::OverlayCorner, 4> table{{
        {orvella::OverlayCorner::topLeft, "TopLeft"},
        {orvella::OverlayCorner::topRight, "TopRight"},
        {orvella::OverlayCorner::bottomLeft, "BottomLeft"},
        {orvella::OverlayCorner::bottomRight, "BottomRight"},
    }};
};
