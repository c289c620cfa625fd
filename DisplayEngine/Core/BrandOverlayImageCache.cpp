/*
 * Loads logo images and remembers each outcome by the exact path text. `image` looks in the map
 * and calls `loadBrandOverlayImage` only for a path without an entry; that function touches no
 * cache state, so its result can also be obtained elsewhere and handed over through `remember`.
 * Its checks run from cheap to costly, with decoding last.
 */
#include "DisplayEngine/Core/BrandOverlayImageCache.h"

#include "DisplayEngine/Core/BrandOverlayLog.h"
#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "Platform/Imaging/ImageDecoder.h"

#include <filesystem>

namespace engine {

namespace {
std::optional<QImage> undecodable(const std::string& path)
{
    brandOverlayLog(BrandOverlayLogCode::imageUndecodable, "Brand overlay image could not be decoded; overlay hidden",
                    path);
    return std::nullopt;
}
} // namespace

BrandOverlayImageCache& BrandOverlayImageCache::shared()
{
    static auto* cache = new BrandOverlayImageCache; // never destroyed: windows may read it until exit
    return *cache;
}

std::optional<QImage> BrandOverlayImageCache::image(const std::optional<std::string>& path)
{
    if (!path || isBlankImagePath(*path))
        return std::nullopt;
    // An entry holding no image is a hit as well: it returns the remembered failure without
    // touching the disk.
    if (const auto found = m_entries.find(*path); found != m_entries.end())
        return found->second;
    auto loaded = loadBrandOverlayImage(*path);
    m_entries.emplace(*path, loaded);
    return loaded;
}

void BrandOverlayImageCache::remember(const std::string& path, std::optional<QImage> image)
{
    m_entries.insert_or_assign(path, std::move(image));
}

void BrandOverlayImageCache::invalidate(const std::optional<std::string>& path)
{
    if (path)
        m_entries.erase(*path);
    else
        m_entries.clear();
}

std::optional<QImage> loadBrandOverlayImage(const std::string& path)
{
    // The two dots are looked for anywhere in the text, so a name such as "/logos/a..b.png" is
    // refused too.
    if (!path.starts_with('/') || path.find("..") != std::string::npos) {
        brandOverlayLog(BrandOverlayLogCode::imagePathUnsafe,
                        "Brand overlay image path is not a safe absolute path; overlay hidden", path);
        return std::nullopt;
    }
    const std::filesystem::path file(path);
    std::error_code error;
    // Follows symbolic links, and reports trouble through `error` rather than by throwing.
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) {
        brandOverlayLog(BrandOverlayLogCode::imageMissing, "Brand overlay image file is missing; overlay hidden", path);
        return std::nullopt;
    }
    // A folder, a pipe or a device named like a logo would block or fail the decoder.
    if (!std::filesystem::is_regular_file(status))
        return undecodable(path);
    const auto header = platform::readImageHeader(file);
    // Widened before multiplying: 60,000 x 60,000 is 3.6 billion, more than a 32-bit int holds,
    // and a wrapped product could slip under the limit.
    if (!header || header->storedSize.isEmpty()
        || static_cast<long long>(header->storedSize.width()) * header->storedSize.height() > maximumLogoPixels)
        return undecodable(path);
    auto decoded = platform::decodeImage(file, BrandOverlayImageCache::decodedLongEdge);
    if (!decoded || decoded->image.isNull() || decoded->image.width() <= 0 || decoded->image.height() <= 0)
        return undecodable(path);
    return std::move(decoded->image);
}

} // namespace engine
