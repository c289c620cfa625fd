/*
 * Trims and compares UTF-8 string views, reads file name extensions, and counts or cuts QString
 * text by grapheme cluster. The three public trims share one routine, which decodes the scalar at
 * either end, tests it against the chosen set and shortens the view until a scalar has to stay.
 * Functions that return a string view give a slice of the caller's buffer or an empty view, so
 * that buffer must outlive the result. No state is kept between calls.
 */
#include "Platform/Text.h"

#include <QTextBoundaryFinder>

#include <cstdint>

namespace platform::Text {

namespace {

enum class Trim { spacesAndTabs, whitespace, whitespaceAndNewlines };

bool isSpaceSeparator(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
        c == 0x3000;
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool matches(char32_t c, Trim trim)
{
    switch (trim) {
    case Trim::spacesAndTabs: return c == ' ' || c == '\t';
    case Trim::whitespace: return c == '\t' || isSpaceSeparator(c);
    case Trim::whitespaceAndNewlines: return c == '\t' || isSpaceSeparator(c) || isNewline(c);
    }
    return false;
}

// Decodes the scalar at the start (length 0 for a malformed sequence, which never trims).
char32_t decodeFirst(std::string_view text, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    // A continuation byte (0x80 to 0xBF) cannot start a scalar and gives 0. The text must not be
    // empty, as its first byte is read unchecked.
    std::size_t count = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (count == 0 || count > text.size()) {
        length = 0;
        return 0;
    }
    // The mask drops the length bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. E3 80 80 thus gives 3, then 0xC0, then 0x3000.
    char32_t value = count == 1 ? lead : lead & (0x7F >> count);
    for (std::size_t i = 1; i < count; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            length = 0;
            return 0;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    length = count;
    return value;
}

// The start of the scalar that ends at `end`.
std::size_t lastScalarStart(std::string_view text, std::size_t end)
{
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes, the longest tail a scalar can have. `end`
    // must be above 0.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
        --start;
    return start;
}

std::string_view trim(std::string_view text, Trim kind)
{
    std::size_t length = 0;
    while (!text.empty()) {
        const char32_t c = decodeFirst(text, length);
        if (length == 0 || !matches(c, kind))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        const std::size_t start = lastScalarStart(text, text.size());
        const char32_t c = decodeFirst(text.substr(start), length);
        // The scalar must reach the end of the text: in a space followed by a stray 0x80 the space
        // decodes with length 1 of 2, so nothing is cut.
        if (length == 0 || start + length != text.size() || !matches(c, kind))
            break;
        text.remove_suffix(length);
    }
    return text;
}

} // namespace

std::string_view trimSpacesAndTabs(std::string_view text) { return trim(text, Trim::spacesAndTabs); }
std::string_view trimWhitespace(std::string_view text) { return trim(text, Trim::whitespace); }
std::string_view trimWhitespaceAndNewlines(std::string_view text) { return trim(text, Trim::whitespaceAndNewlines); }

std::string_view withoutTrailingDotsAndSpaces(std::string_view fileName)
{
    const auto last = fileName.find_last_not_of(". ");
    return last == std::string_view::npos ? std::string_view() : fileName.substr(0, last + 1);
}

std::string_view fileNameExtension(std::string_view fileName)
{
    const std::string_view name = withoutTrailingDotsAndSpaces(fileName);
    // The trailing dots are gone by now, so "name." has no extension, while "a.tar.gz" gives "gz".
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

bool equalsIgnoringASCIICase(std::string_view left, std::string_view right)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (lower(left[i]) != lower(right[i]))
            return false;
    return true;
}

std::size_t graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::size_t count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstGraphemes(const QString& text, std::size_t count)
{
    // Without this the loop below would never meet a count of 0 and the whole text would come
    // back.
    if (count == 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::size_t seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

} // namespace platform::Text
