#include "Platform/Imaging/ImageFileKind.h"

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
        ".nef", ".cr2", ".cr3", ".arw", ".dng", ".orf", ".rw2", ".pef", ".raf", ".srw", ".nrw", ".raw"};
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

} // namespace

ImageFileKind imageFileKind(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return ImageFileKind::missing;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return ImageFileKind::missing;
    std::array<char, 32> head{};
    stream.read(head.data(), head.size());
    const auto count = int(stream.gcount());
    if (count >= 12) {
        const heif_filetype_result type =
            heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()), count);
        if (type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported)
            return ImageFileKind::heif;
    }
    return isCameraRawExtension(file.extension().string()) ? ImageFileKind::cameraRaw : ImageFileKind::other;
}

} // namespace platform
