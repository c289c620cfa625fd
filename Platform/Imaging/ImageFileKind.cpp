/*
 * Classifies a photo from at most its first 32 bytes and its name. Bytes in memory and files go
 * through the same tests, but only a file can come back as missing. The order of the tests
 * matters: HEIF brand, then camera raw extension, then JPEG signature, so JPEG bytes under a raw
 * extension count as cameraRaw, while HEIF bytes under the same name count as heif.
 */
#include "Platform/Imaging/ImageFileKind.h"

#include "Platform/Text.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>

namespace platform {
namespace {

bool isCameraRawExtension(std::string extension)
{
    static constexpr std::array<std::string_view, 12> extensions = {
        "nef", "cr2", "cr3", "arw", "dng", "orf", "rw2", "pef", "raf", "srw", "nrw", "raw"};
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

} // namespace

ImageFileKind imageFileKind(const ImageSource& source)
{
    std::array<char, 32> head{};
    const char* start = head.data();
    int count = 0;
    if (source.bytes) {
        start = source.bytes->constData();
        count = int(std::min<qsizetype>(source.bytes->size(), qsizetype(head.size())));
    } else {
        std::error_code error;
        if (!std::filesystem::is_regular_file(source.path, error))
            return ImageFileKind::missing;
        std::ifstream stream(source.path, std::ios::binary);
        if (!stream)
            return ImageFileKind::missing;
        stream.read(head.data(), head.size());
        // A file shorter than 32 bytes makes read fail, yet gcount still tells how many arrived;
        // an empty file gives 0 and passes neither byte test.
        count = int(stream.gcount());
    }
    if (count >= 12) {
        const heif_filetype_result type = heif_check_filetype(reinterpret_cast<const uint8_t*>(start), count);
        if (type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported)
            return ImageFileKind::heif;
    }
    if (isCameraRawExtension(std::string(Text::fileNameExtension(source.path.filename().string()))))
        return ImageFileKind::cameraRaw;
    // The casts matter where char is signed: 0xFF would then read as -1 and never equal 255.
    const bool jpeg = count >= 3 && static_cast<unsigned char>(start[0]) == 0xFF && static_cast<unsigned char>(start[1]) == 0xD8
        && static_cast<unsigned char>(start[2]) == 0xFF;
    return jpeg ? ImageFileKind::jpeg : ImageFileKind::other;
}

} // namespace platform
