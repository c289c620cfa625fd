/*
 * Converts between hexadecimal colour text and QColor. Reading strips the text, scans it into one
 * number, and lets the length of the stripped text decide whether that number holds three or four
 * components. Writing emits three components, so opacity is lost on a round trip through text.
 */
#include "DisplayEngine/Core/ColorHex.h"

#include "Platform/Text.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {
// Returns -1 for anything but an ASCII hexadecimal digit; scanHex relies on this to find the end
// of a run.
int hexDigitValue(QChar character)
{
    const char16_t code = character.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    return -1;
}

// Reads like a text scanner's hexadecimal scan: leading white space skipped, an optional
// 0x prefix, then the longest run of hexadecimal digits (its low 64 bits).
std::optional<std::uint64_t> scanHex(const QString& text)
{
    qsizetype position = 0;
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    // The prefix is skipped only when a digit follows it. Otherwise the "0" itself is read as the
    // number and the scan stops at the "x".
    if (position + 2 < text.size() && text.at(position) == u'0' &&
        (text.at(position + 1) == u'x' || text.at(position + 1) == u'X') && hexDigitValue(text.at(position + 2)) >= 0)
        position += 2;
    std::uint64_t value = 0;
    bool any = false;
    for (; position < text.size(); ++position) {
        const int digit = hexDigitValue(text.at(position));
        if (digit < 0)
            break;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
        any = true;
    }
    return any ? std::optional(value) : std::nullopt;
}

int truncatedByte(float component)
{
    // A small allowance so that a byte that went through floating point comes back as itself.
    const double scaled = std::floor(static_cast<double>(component) * 255.0 + 1e-6);
    // Rounds down, so 0.5 gives 127.5 and then 127. The clamp covers components outside 0 to 1.
    return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}
} // namespace

std::optional<QColor> colorFromHex(std::string_view text)
{
    QString cleaned = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    cleaned.remove(u'#');
    const auto number = scanHex(cleaned);
    if (!number)
        return std::nullopt;
    const auto value = static_cast<std::uint32_t>(*number);
    const auto byte = [value](int shift) { return static_cast<int>((value >> shift) & 0xFF); };
    switch (platform::Text::graphemeCount(cleaned)) {
    // "FF8000" gives red 255, green 128, blue 0, fully opaque.
    case 6: return QColor::fromRgb(byte(16), byte(8), byte(0), 255);
    // Opacity sits in the lowest byte, unlike Qt's own "#AARRGGBB" text, so QColor's parser cannot
    // stand in for this.
    case 8: return QColor::fromRgb(byte(24), byte(16), byte(8), byte(0));
    default: return std::nullopt;
    }
}

std::string hexString(const QColor& color)
{
    if (!color.isValid())
        return "#000000";
    const QColor rgb = color.toRgb();
    // Room for "#", six digits and the terminator; truncatedByte's limit of 255 keeps each
    // component to two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", truncatedByte(rgb.redF()), truncatedByte(rgb.greenF()),
                  truncatedByte(rgb.blueF()));
    return text;
}

} // namespace engine
