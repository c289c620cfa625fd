#pragma once

#include <filesystem>

namespace platform {

enum class ImageFileKind {
    missing,    // not a readable regular file (a folder, a FIFO or a device is never opened)
    heif,       // HEIC / HEIF / AVIF, by the file's brand
    cameraRaw,  // by extension: raw formats are TIFF-like and would otherwise open as their thumbnail
    other,      // left to Qt's image readers
};

ImageFileKind imageFileKind(const std::filesystem::path& file);

} // namespace platform
