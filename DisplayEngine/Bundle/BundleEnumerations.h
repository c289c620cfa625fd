#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace engine {

// The bundle's own playback order; the raw value is the case name, also the wire spelling.
enum class BundleSort { random, sequential, created, modified };
inline constexpr std::array<BundleSort, 4> allBundleSorts{BundleSort::random, BundleSort::sequential,
                                                          BundleSort::created, BundleSort::modified};

enum class BundleBackground { black, darkGray };

enum class BundleFileDisplayFormat { filenameOnly, relativePath, absolutePath, parentPlusFilename };
inline constexpr std::array<BundleFileDisplayFormat, 4> allBundleFileDisplayFormats{
    BundleFileDisplayFormat::filenameOnly, BundleFileDisplayFormat::relativePath,
    BundleFileDisplayFormat::absolutePath, BundleFileDisplayFormat::parentPlusFilename};

constexpr std::string_view rawValue(BundleSort sort)
{
    switch (sort) {
    case BundleSort::random: return "random";
    case BundleSort::sequential: return "sequential";
    case BundleSort::created: return "created";
    case BundleSort::modified: return "modified";
    }
    return "random";
}

constexpr std::string_view rawValue(BundleFileDisplayFormat format)
{
    switch (format) {
    case BundleFileDisplayFormat::filenameOnly: return "filenameOnly";
    case BundleFileDisplayFormat::relativePath: return "relativePath";
    case BundleFileDisplayFormat::absolutePath: return "absolutePath";
    case BundleFileDisplayFormat::parentPlusFilename: return "parentPlusFilename";
    }
    return "filenameOnly";
}

constexpr std::optional<BundleSort> bundleSort(std::string_view raw)
{
    for (BundleSort sort : allBundleSorts)
        if (rawValue(sort) == raw)
            return sort;
    return std::nullopt;
}

constexpr std::optional<BundleFileDisplayFormat> bundleFileDisplayFormat(std::string_view raw)
{
    for (BundleFileDisplayFormat format : allBundleFileDisplayFormats)
        if (rawValue(format) == raw)
            return format;
    return std::nullopt;
}

} // namespace engine
