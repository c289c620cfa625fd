#include "DisplayEngine/Core/MediaExtensions.h"

#include "Platform/Text.h"

namespace engine {

const ExtensionSet& VideoExtensions::tier1()
{
    // Never destroyed: a folder scan on a worker may still ask at exit.
    static const auto* set = new ExtensionSet{"mp4", "mov", "m4v", "qt"};
    return *set;
}

const ExtensionSet& VideoExtensions::tier2()
{
    // Never destroyed: a folder scan on a worker may still ask at exit.
    static const auto* set = new ExtensionSet{"3gp", "3gpp", "mts", "m2ts"};
    return *set;
}

const ExtensionSet& VideoExtensions::tier3()
{
    // Never destroyed: a folder scan on a worker may still ask at exit.
    static const auto* set = new ExtensionSet{"avi", "mkv", "wmv", "webm", "flv", "rmvb"};
    return *set;
}

const ExtensionSet& VideoExtensions::all()
{
    // Never destroyed: a folder scan on a worker may still ask at exit.
    static const auto* set = [] {
        auto* result = new ExtensionSet(tier1());
        result->insert(tier2().begin(), tier2().end());
        result->insert(tier3().begin(), tier3().end());
        return result;
    }();
    return *set;
}

std::optional<VideoTier> VideoExtensions::tier(std::string_view extension)
{
    const std::string lowered = lowercasedExtension(extension);
    if (tier1().contains(lowered))
        return VideoTier::tier1;
    if (tier2().contains(lowered))
        return VideoTier::tier2;
    if (tier3().contains(lowered))
        return VideoTier::tier3;
    return std::nullopt;
}

const ExtensionSet& supportedImageExtensions()
{
    // Never destroyed: a folder scan on a worker may still ask at exit.
    static const auto* set = new ExtensionSet{"png", "jpg", "jpeg", "gif", "bmp", "heic", "heif", "tiff", "webp",
                                              "nef", "cr2", "cr3", "arw", "dng", "orf", "rw2", "pef", "raf"};
    return *set;
}

std::string lowercasedExtension(std::string_view extension)
{
    std::string lowered(extension);
    for (char& character : lowered) {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    return lowered;
}

std::string lowercasedPathExtension(const std::filesystem::path& path)
{
    return lowercasedExtension(platform::Text::fileNameExtension(path.filename().string()));
}

} // namespace engine
