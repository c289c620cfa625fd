/*
 * Recognises an animated WebP by searching the start of the file for markers.
 */
#include "DisplayEngine/Core/WebPAnimationDetector.h"

#include "Platform/AtomicFile.h"

#include <string>
#include <string_view>

namespace engine {

namespace {
constexpr std::size_t headerReadLimit = 4096;
constexpr std::size_t minimumHeaderBytes = 13;
} // namespace

bool WebPAnimationDetector::isAnimatedWebP(const std::filesystem::path& file)
{
    std::string header;
    if (platform::readFilePrefix(file, headerReadLimit, header) || header.size() < minimumHeaderBytes)
        return false;
    const std::string_view bytes(header);
    // Bytes 4 to 7 hold the RIFF size and are skipped. The length check above keeps offset 8
    // within the text.
    if (bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WEBP")
        return false;
    return bytes.find("ANMF") != std::string_view::npos;
}

} // namespace engine
