#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvella {

// A release number: major, minor, patch, compared in that order.
struct UpdateVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    auto operator<=>(const UpdateVersion&) const = default;

    // "v2.1", "2.1.0-beta", "2.1.0+57" and "1.2.3.4" are versions (the fourth number is
    // ignored); a text without numbers, with more than four, or with a number too large to
    // hold is not.
    static std::optional<UpdateVersion> parse(const std::string& text);

    // Whether the user waved this version (or a later one) away. A dismissed version that does
    // not parse never hides anything.
    static bool isDismissed(const std::string& found,
                            const std::function<std::optional<std::string>()>& dismissedVersionProvider);
};

} // namespace orvella
