/*
 * Turns hand-edited branding JSON into a branding value and back. Reading runs from the object
 * check through lowered keys and typed lookups to normalized(), and writing passes through
 * normalized() again, so both directions obey the same limits. A logo path that fails
 * safeLogoPath() counts as no logo everywhere. Nothing here keeps state; the members return new
 * values and leave their object unchanged.
 */
#include "Orvella/Model/Branding/CustomerBranding.h"

#include "Platform/Text.h"
#include "DisplayEngine/Core/JsonCoding.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace orvella {

namespace {
using nlohmann::json;
using platform::Text::trimWhitespaceAndNewlines;

// Text of nothing but white space counts as absent, so callers need only one test.
std::optional<std::string> trimmedOrAbsent(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const auto trimmed = trimWhitespaceAndNewlines(*text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// The first `limit` characters as a reader counts them (grapheme clusters).
std::string prefixCharacters(const std::string& text, std::size_t limit)
{
    const QString string = QString::fromStdString(text);
    const QString prefix = platform::Text::firstGraphemes(string, limit);
    return prefix.size() == string.size() ? text : prefix.toStdString();
}

// The finite test comes first because std::clamp would let a NaN through. Infinity takes the
// fallback too, not the nearest bound: as a size, 20 becomes 15 but infinity becomes 12.
double clampedNumber(double value, double lower, double upper, double fallback)
{
    return std::isfinite(value) ? std::clamp(value, lower, upper) : fallback;
}

// Keys match after their first letter is lowered, at every level.
json lowerFirstLetters(const json& value)
{
    if (!value.is_object())
        return value;
    json result = json::object();
    // nlohmann::json iterates keys in sorted order, capitals ahead of small letters, so of
    // "Version" and "version" the capital spelling is met first and kept.
    for (const auto& [key, member] : value.items()) {
        std::string lowered = key;
        if (!lowered.empty() && lowered[0] >= 'A' && lowered[0] <= 'Z')
            lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
        // The first spelling met wins when two keys lower to one.
        result.emplace(lowered, lowerFirstLetters(member));
    }
    return result;
}

template <typename T>
std::optional<T> lenient(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (found->is_boolean())
            return found->template get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (found->is_string())
            return found->template get<std::string>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (found->is_number())
            return found->template get<double>();
    } else {
        if (found->is_number_integer())
            return found->template get<std::int64_t>();
    }
    return std::nullopt;
}

// Each field falls back alone: an opacity of "0.9" in quotes becomes 0.6, while a size of 40
// beside it is still read and becomes 15.
BrandOverlayConfig overlayFromJson(const json& object)
{
    BrandOverlayConfig overlay;
    overlay.enabled = lenient<bool>(object, "enabled").value_or(false);
    overlay.corner = overlayCornerLenient(lenient<std::string>(object, "corner"));
    overlay.sizePercent = lenient<double>(object, "sizePercent").value_or(BrandOverlayConfig::defaultSizePercent);
    overlay.opacity = lenient<double>(object, "opacity").value_or(BrandOverlayConfig::defaultOpacity);
    overlay.marginPercent =
        lenient<double>(object, "marginPercent").value_or(BrandOverlayConfig::defaultMarginPercent);
    return overlay.clamped();
}
} // namespace

OverlayCorner overlayCornerLenient(const std::optional<std::string>& text)
{
    if (!text)
        return OverlayCorner::bottomRight;
    const auto trimmed = trimWhitespaceAndNewlines(*text);
    for (const auto& [corner, name] : engine::EnumTexts<OverlayCorner>::table) {
        if (platform::Text::equalsIgnoringASCIICase(trimmed, name))
            return corner;
    }
    return OverlayCorner::bottomRight;
}

BrandOverlayConfig BrandOverlayConfig::clamped() const
{
    BrandOverlayConfig result = *this;
    result.sizePercent = clampedNumber(sizePercent, 3, 15, defaultSizePercent);
    result.opacity = clampedNumber(opacity, 0.15, 1, defaultOpacity);
    result.marginPercent = clampedNumber(marginPercent, 1, 5, defaultMarginPercent);
    return result;
}

CustomerBranding CustomerBranding::normalized() const
{
    CustomerBranding result = *this;
    // Trimming before the cut keeps leading spaces from using up the 60 characters.
    result.displayName = trimmedOrAbsent(displayName);
    // Trimmed again after the cut: a cut just after a space would keep it, and the next save
    // would then write a different name.
    if (result.displayName)
        result.displayName = trimmedOrAbsent(prefixCharacters(*result.displayName, maxDisplayNameCharacters));
    result.logoFile = safeLogoPath();
    result.logoOriginalName = trimmedOrAbsent(logoOriginalName);
    result.overlay = overlay.clamped();
    return result;
}

std::optional<std::string> CustomerBranding::safeLogoPath() const
{
    const auto path = trimmedOrAbsent(logoFile);
    if (!path)
        return std::nullopt;
    // Any ".." is refused, even inside a name such as "logo..png". A colon could introduce a
    // Windows drive, and a zero character would end the path early in C interfaces.
    if (path->starts_with('/') || path->starts_with('~') || path->find("..") != std::string::npos ||
        path->find('\\') != std::string::npos || path->find(':') != std::string::npos ||
        path->find('\0') != std::string::npos)
        return std::nullopt;
    // Exactly one slash is allowed. In "branding/logo.png" it is at 8, so the first 8 characters
    // must equal the folder name, case included, and something must follow. "branding/" and
    // "branding/a/logo.png" both give nothing.
    const auto slash = path->find('/');
    if (slash == std::string::npos || path->find('/', slash + 1) != std::string::npos)
        return std::nullopt;
    if (path->substr(0, slash) != logoFolderName || slash + 1 == path->size())
        return std::nullopt;
    return path;
}

// The overlay, the flags and the original file name do not count as content.
bool CustomerBranding::hasContent() const
{
    return trimmedOrAbsent(displayName).has_value() || safeLogoPath().has_value();
}

std::string CustomerBranding::resolvedName(const std::string& fallback) const
{
    return trimmedOrAbsent(displayName).value_or(fallback);
}

CustomerBranding CustomerBranding::fromJson(const json& document)
{
    // This must come before the lookups: on an array or a number they would all find nothing and
    // give a default branding, and JsonBrandingStore could not tell that the file was damaged.
    engine::coding::requireObject(document, "branding");
    const json object = lowerFirstLetters(document);
    CustomerBranding branding;
    branding.version = lenient<std::int64_t>(object, "version").value_or(1);
    branding.displayName = lenient<std::string>(object, "displayName");
    branding.logoFile = lenient<std::string>(object, "logoFile");
    branding.logoOriginalName = lenient<std::string>(object, "logoOriginalName");
    branding.showOnHoldingScreen = lenient<bool>(object, "showOnHoldingScreen").value_or(true);
    branding.showOnControlWindow = lenient<bool>(object, "showOnControlWindow").value_or(true);
    if (const auto found = object.find("overlay"); found != object.end() && found->is_object())
        branding.overlay = overlayFromJson(*found);
    return branding.normalized();
}

json CustomerBranding::toJson() const
{
    const auto value = normalized();
    const auto overlayValue = value.overlay.clamped();
    json object{{"version", value.version},
                {"showOnHoldingScreen", value.showOnHoldingScreen},
                {"showOnControlWindow", value.showOnControlWindow},
                {"overlay",
                 {{"enabled", overlayValue.enabled},
                  {"corner", std::string(engine::enumText(overlayValue.corner))},
                  {"sizePercent", overlayValue.sizePercent},
                  {"opacity", overlayValue.opacity},
                  {"marginPercent", overlayValue.marginPercent}}}};
    // Absent values are left out, not written as null, and read back as absent.
    if (value.displayName)
        object["displayName"] = *value.displayName;
    if (value.logoFile)
        object["logoFile"] = *value.logoFile;
    if (value.logoOriginalName)
        object["logoOriginalName"] = *value.logoOriginalName;
    return object;
}

} // namespace orvella
