#pragma once

#include "DisplayEngine/Core/RawValue.h"

namespace engine {

// The bundle's own playback order; the raw value is the case name, also the wire spelling.
enum class BundleSort { random, sequential, created, modified };

enum class BundleBackground { black, darkGray };

enum class BundleFileDisplayFormat { filenameOnly, relativePath, absolutePath, parentPlusFilename };

template <>
struct RawValues<BundleSort> {
    static constexpr RawValueTable<BundleSort, 4> table{{
        {BundleSort::random, "random"},
        {BundleSort::sequential, "sequential"},
        {BundleSort::created, "created"},
        {BundleSort::modified, "modified"},
    }};
};

template <>
struct RawValues<BundleFileDisplayFormat> {
    static constexpr RawValueTable<BundleFileDisplayFormat, 4> table{{
        {BundleFileDisplayFormat::filenameOnly, "filenameOnly"},
        {BundleFileDisplayFormat::relativePath, "relativePath"},
        {BundleFileDisplayFormat::absolutePath, "absolutePath"},
        {BundleFileDisplayFormat::parentPlusFilename, "parentPlusFilename"},
    }};
};

} // namespace engine
