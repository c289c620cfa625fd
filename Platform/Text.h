#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

namespace platform::Text {

// Spaces and tabs only: how enumerated members and timestamps are judged blank.
std::string_view trimSpacesAndTabs(std::string_view text);
// Unicode white space that is not a line break (space separators and the tab).
std::string_view trimWhitespace(std::string_view text);
// White space and line breaks.
std::string_view trimWhitespaceAndNewlines(std::string_view text);
// A file name without the dots and spaces at its end: copies from systems that drop them
// leave names such as "x.jpg." and "y.jpg ", which those systems read as "x.jpg" and "y.jpg".
std::string_view withoutTrailingDotsAndSpaces(std::string_view fileName);
// The extension of a file name so read, without its dot; empty when there is none (a name
// whose only dot is its first character has none).
std::string_view fileNameExtension(std::string_view fileName);
// Equal when only the case of ASCII letters differs.
bool equalsIgnoringASCIICase(std::string_view left, std::string_view right);

// Characters as a reader counts them: grapheme clusters, so "é" written as e and an accent is one.
std::size_t graphemeCount(const QString& text);
// The first `count` grapheme clusters; the whole text when it has no more.
QString firstGraphemes(const QString& text, std::size_t count);

} // namespace platform::Text
