/*
 * Names the choices for a bundle's playback order, background and file name display. Order and
 * display format have tables that tie each value to its text, while the background has none here.
 */
#pragma once

#include "DisplayEngine/Core/EnumText.h"

namespace engine {

// The bundle's own playback order; the enum text is the case name, also the wire spelling.
enum class BundleSort { random, sequential, created, modified };

enum class BundleBackground { black, darkGray };

enum class BundleFileDisplayFormat { filenameOnly, relativePath, absolutePath, parentPlusFilename };

template <>
struct EnumTexts<BundleSort> {
    // The 4 is the number of rows, so a new sort changes the enum, the rows and this count
    // together.
    static constexpr EnumTextTable<BundleSort, 4> table{{
        {BundleSort::random, "random"},
        {BundleSort::sequential, "sequential"},
        {BundleSort::created, "created"},
        {BundleSort::modified, "modified"},
    }};
};

template <>
struct EnumTexts<BundleFileDisplayFormat> {
    static constexpr EnumTextTable<BundleFileDisplayFormat, 4> table{{
        {BundleFileDisplayFormat::filenameOnly, "filenameOnly"},
        {BundleFileDisplayFormat::relativePath, "relativePath"},
        {BundleFileDisplayFormat::absolutePath, "absolutePath"},
        {BundleFileDisplayFormat::parentPlusFilename, "parentPlusFilename"},
    }};
};

} // namespace engine
