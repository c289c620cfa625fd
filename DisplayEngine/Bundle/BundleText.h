#pragma once

#include <string_view>

namespace engine::BundleText {

// Spaces and tabs only: how enumerated members and timestamps are judged blank.
std::string_view trimSpacesAndTabs(std::string_view text);
// Unicode white space that is not a line break (space separators and the tab).
std::string_view trimWhitespace(std::string_view text);
// White space and line breaks.
std::string_view trimWhitespaceAndNewlines(std::string_view text);
// Equal when only the case of ASCII letters differs.
bool equalsIgnoringASCIICase(std::string_view left, std::string_view right);

} // namespace engine::BundleText
