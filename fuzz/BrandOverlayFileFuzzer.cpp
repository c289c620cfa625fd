// "brand_overlay.json" from bytes. A file that decodes is normalised; written again and read
// back, it must come back the same.

#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "Platform/Log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace engine;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::Logger::setSink([](platform::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto settings = BrandOverlayFile::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!settings)
        return 0;
    const auto encoded = BrandOverlayFile::encode(*settings);
    const auto again = encoded ? BrandOverlayFile::decode(*encoded) : std::nullopt;
    if (!again || !(*again == *settings)) {
        std::fprintf(stderr, "brand overlay fuzz check failed: a decoded file does not read back unchanged\n");
        std::abort();
    }
    return 0;
}
