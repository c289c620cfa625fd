#pragma once

#include <QColor>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// "#RRGGBB" or "#RRGGBBAA" in either case, with surrounding white space and any "#" ignored;
// nothing for any other text. The colour is in sRGB.
std::optional<QColor> colorFromHex(std::string_view text);

// "#RRGGBB" in upper case from the colour's sRGB components (truncated); opacity is ignored.
// An invalid colour gives "#000000".
std::string hexString(const QColor& color);

} // namespace engine
