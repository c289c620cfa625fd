#pragma once

#include "Platform/Imaging/ImageSource.h"

namespace platform {

enum class ImageFileKind {
    missing,    // not a readable regular file (a folder, a FIFO or a device is never opened); never bytes
    heif,       // HEIC / HEIF / AVIF, by the file's brand
    cameraRaw,  // by extension: raw formats are TIFF-like and would otherwise open as their thumbnail
    jpeg,       // by its first bytes, whatever its name
    other,      // left to Qt's image readers
};

ImageFileKind imageFileKind(const ImageSource& source);

} // namespace platform
