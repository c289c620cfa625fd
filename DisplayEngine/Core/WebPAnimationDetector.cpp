#include "DisplayEngine/Core/WebPAnimationDetector.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

namespace engine {

namespace {
constexpr std::size_t headerReadLimit = 4096;
constexpr std::size_t minimumHeaderBytes = 13;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
} // namespace

bool WebPAnimationDetector::isAnimatedWebP(const std::filesystem::path& file)
{
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
    if (!stream)
        return false;
    std::array<char, headerReadLimit> buffer{};
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), stream.get());
    if (count < minimumHeaderBytes)
        return false;
    const std::string_view bytes(buffer.data(), count);
    if (bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WEBP")
        return false;
    return bytes.find("ANMF") != std::string_view::npos;
}

} // namespace engine
