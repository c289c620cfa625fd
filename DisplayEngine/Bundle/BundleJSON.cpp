/*
 * Prints a tree of JSON values as indented text whose bytes depend only on the tree. render()
 * starts renderInto(), which visits the stored alternative, writes scalars through appendInteger,
 * formatDouble and escapeInto, and calls itself for nested values two spaces deeper. Every level
 * appends to the same string. Malformed UTF-8 and non-finite numbers are replaced rather than
 * reported, so callers get no sign that a value was changed.
 */
#include "DisplayEngine/Bundle/BundleJSON.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace engine {

// On a value that is not an object the member is dropped silently. Keys are not compared with
// those present, so a key appended twice is printed twice.
void BundleJSON::append(std::string key, BundleJSON value)
{
    if (auto* members = std::get_if<Object>(&m_value))
        members->emplace_back(std::move(key), std::move(value));
}

std::string BundleJSON::render(int indent, const BundleJSON& value)
{
    std::string out;
    renderInto(out, indent, value);
    return out;
}

namespace {

void appendInteger(std::string& out, std::int64_t number)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    // Read without a bounds check, so the caller must pass a non-empty text. Later bytes go
    // through `continuation` first, so a sequence cut off by the end of the text gives 0.
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could start only overlong forms, so
    // none of them may lead.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        if (lead == 0xE0 && byte(1) < 0xA0)
            return 0; // overlong
        if (lead == 0xED && byte(1) >= 0xA0)
            return 0; // surrogate
        return 3;
    }
    // Four bytes cover U+10000 to U+10FFFF: after 0xF0 a second byte below 0x90 would be overlong,
    // and after 0xF4 one from 0x90 up would lie beyond the last code point.
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if (lead == 0xF0 && byte(1) < 0x90)
            return 0;
        if (lead == 0xF4 && byte(1) >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

void BundleJSON::escapeInto(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and would be taken for control characters below.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; ++i; continue;
        case '\\': out += "\\\\"; ++i; continue;
        case '\b': out += "\\b"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\f': out += "\\f"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        default: break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
            ++i;
            continue;
        }
        // File names on Linux are bytes; a stray non-UTF-8 byte would make the whole manifest
        // unreadable, so it becomes U+FFFD.
        const std::size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Skips one byte only, so a valid character right after the bad byte is still found: a
            // lone 0xFF between a and b gives one U+FFFD and keeps both letters.
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out.push_back('"');
}

std::string BundleJSON::escape(std::string_view text)
{
    std::string out;
    escapeInto(out, text);
    return out;
}

std::string BundleJSON::formatDouble(double number)
{
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(number))
        return "0";
    // Shortest round-trip digits in scientific form ("d.ddde±XX"), laid out by hand: to_chars
    // alone would pick whichever notation is shorter.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const double magnitude = std::fabs(number);
    // Zero is below 1e-4 too, but is let through so that 0e+00 is laid out as 0.0.
    if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16))
        return std::string(scientific);

    const std::size_t ePosition = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, ePosition);
    // atoi accepts the sign and the leading zero: +03 gives 3 and -02 gives -2.
    const int exponent = std::atoi(std::string(scientific.substr(ePosition + 1)).c_str());
    std::string out;
    if (!mantissa.empty() && mantissa.front() == '-') {
        out.push_back('-');
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits.push_back(c);

    // 1500 arrives as 1.5e+03: digits 15 and four integer places, so two zeros and .0 are added.
    // 12.5 arrives as 1.25e+01: digits 125 split after two places.
    if (exponent >= 0) {
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            out += digits;
            out.append(integerDigits - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, integerDigits);
            out.push_back('.');
            out.append(digits, integerDigits, std::string::npos);
        }
    } else {
        // 0.05 arrives as 5e-02: exponent -2 puts one zero after the point, then the digit 5.
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

// The first line is not indented, since the caller has already placed the position (after a key,
// for example); `indent` serves the inner lines and the closing bracket.
void BundleJSON::renderInto(std::string& out, int indent, const BundleJSON& value)
{
    const auto pad = [&](int spaces) { out.append(static_cast<std::size_t>(spaces), ' '); };
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, std::string>) {
                escapeInto(out, payload);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                appendInteger(out, payload);
            } else if constexpr (std::is_same_v<T, double>) {
                out += formatDouble(payload);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += payload ? "true" : "false";
            } else if constexpr (std::is_same_v<T, Object>) {
                if (payload.empty()) {
                    out += "{}";
                    return;
                }
                out += "{\n";
                bool first = true;
                for (const auto& [key, member] : payload) {
                    if (!first)
                        out += ",\n";
                    first = false;
                    pad(indent + 2);
                    escapeInto(out, key);
                    out += ": ";
                    renderInto(out, indent + 2, member);
                }
                out.push_back('\n');
                pad(indent);
                out.push_back('}');
            } else {
                // Array is the alternative left here; one added to Value needs its own branch
                // above.
                if (payload.empty()) {
                    out += "[]";
                    return;
                }
                out += "[\n";
                bool first = true;
                for (const auto& element : payload) {
                    if (!first)
                        out += ",\n";
                    first = false;
                    pad(indent + 2);
                    renderInto(out, indent + 2, element);
                }
                out.push_back('\n');
                pad(indent);
                out.push_back(']');
            }
        },
        value.m_value);
}

} // namespace engine
