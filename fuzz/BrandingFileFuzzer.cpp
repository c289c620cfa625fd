// "branding.json" from bytes, through the store that reads it. What it reads saves and reads
// back the same, and the logo path it would use never leaves the branding folder.

#include "SettingsFileFuzzers.h"

#include "Orvella/Model/Branding/BrandingStore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepareSettingsFolder("orvella-branding-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto normalized = fuzzing::roundTrip<orvella::JsonBrandingStore>(data, size).normalized();
    if (const auto logo = normalized.safeLogoPath()) {
        const std::string prefix = std::string(orvella::CustomerBranding::logoFolderName) + "/";
        fuzzing::check(logo->starts_with(prefix) && logo->find('/', prefix.size()) == std::string::npos &&
                           logo->substr(prefix.size()) != "..",
                       "the logo is a file directly inside the branding folder");
    }
    normalized.resolvedName("Orvella");
    return 0;
}
