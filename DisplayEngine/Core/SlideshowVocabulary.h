/*
 * Defines the choices a slideshow setting can hold and pairs each case with its text. The settings
 * are written with these texts and matched against them when read, so they are a storage format as
 * well as labels. If a text changes, settings stored with the old one no longer decode, and
 * loading them gives the defaults for every member.
 */
#pragma once

#include "DisplayEngine/Core/EnumText.h"

namespace engine {

// Each of these is stored by, and shows the user, its enum text.

enum class ImageScalingMode { fitToScreen, fillScreen, actualSize };
enum class SlideshowImageSource { selectedSubset, entireFolder };
enum class SortMode { random, sequential, creationDate, modifiedDate };
enum class FileDisplayFormat { filenameOnly, fullPath, folderAndFilename };

template <>
struct EnumTexts<ImageScalingMode> {
    // The number in the table's type equals the count of cases, so a new case needs both an entry
    // and a higher number.
    static constexpr EnumTextTable<ImageScalingMode, 3> table{{
        {ImageScalingMode::fitToScreen, "Fit to Screen"},
        {ImageScalingMode::fillScreen, "Fill Screen"},
        {ImageScalingMode::actualSize, "Actual Size"},
    }};
};

template <>
struct EnumTexts<SlideshowImageSource> {
    static constexpr EnumTextTable<SlideshowImageSource, 2> table{{
        {SlideshowImageSource::selectedSubset, "Selected Images Only"},
        {SlideshowImageSource::entireFolder, "Entire Folder"},
    }};
};

template <>
struct EnumTexts<SortMode> {
    static constexpr EnumTextTable<SortMode, 4> table{{
        {SortMode::random, "Random Order"},
        {SortMode::sequential, "Sequential (by File Path)"},
        {SortMode::creationDate, "By Creation Date"},
        {SortMode::modifiedDate, "By Modified Date"},
    }};
};

template <>
struct EnumTexts<FileDisplayFormat> {
    static constexpr EnumTextTable<FileDisplayFormat, 3> table{{
        {FileDisplayFormat::filenameOnly, "Filename Only"},
        {FileDisplayFormat::fullPath, "Full Path"},
        {FileDisplayFormat::folderAndFilename, "Folder/Filename"},
    }};
};

} // namespace engine
