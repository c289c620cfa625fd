#pragma once

#include <QImage>

#include <map>
#include <optional>
#include <string>

namespace engine {

// The logo image of each path, loaded once per process. A failed load is remembered too, so a
// broken logo is not decoded again on every screen; `invalidate` forgets it (the main program
// does so when the user picks another logo). Main thread only.
class BrandOverlayImageCache {
public:
    // The largest long edge, in device pixels, at which any screen draws a logo: the box's
    // upper bound (15 % of the shorter side) on an 8K screen.
    static constexpr int decodedLongEdge = 648;

    static BrandOverlayImageCache& shared();

    // No image for no path or a blank one (the cache is not touched then); otherwise the entry
    // for exactly this text, loaded on first use.
    std::optional<QImage> image(const std::optional<std::string>& path);
    // Takes an image loaded elsewhere (a worker) as the entry for the path, so that no view
    // reads the file itself; no image remembers that the load failed.
    void remember(const std::string& path, std::optional<QImage> image);
    // Forgets one path's entry, or every entry when no path is given.
    void invalidate(const std::optional<std::string>& path);

private:
    std::map<std::string, std::optional<QImage>> m_entries;
};

// The logo at `path`, checked first: an absolute path without "..", an existing regular file,
// no more than maximumLogoPixels stored pixels (read from the header before any decoding: in the
// player the logo comes from someone else's USB stick), decoded no larger than a screen draws
// it. Each failure logs its warning once and gives no image.
std::optional<QImage> loadBrandOverlayImage(const std::string& path);

inline constexpr long long maximumLogoPixels = 40'000'000;

} // namespace engine
