#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <QImage>

#include <string_view>
#include <vector>

namespace platform {
class KeyValueStore;
class NotificationCenter;
} // namespace platform

namespace engine {

// A look applied to every photo shown; one preference for the whole program, kept under
// "displayImageFilter" in the program's preferences. It changes the rendering only.
enum class ImageFilter { none, blackAndWhite, sepia, vintage };

template <>
struct EnumTexts<ImageFilter> {
    static constexpr EnumTextTable<ImageFilter, 4> table{{
        {ImageFilter::none, "none"},
        {ImageFilter::blackAndWhite, "blackAndWhite"},
        {ImageFilter::sepia, "sepia"},
        {ImageFilter::vintage, "vintage"},
    }};
};

std::string_view title(ImageFilter filter);
std::string_view symbolName(ImageFilter filter);
// The following filter, vintage wrapping round to none.
ImageFilter next(ImageFilter filter);

inline constexpr const char* displayImageFilterKey = "displayImageFilter";
// Posted on the program's notification centre when the stored filter changes, with "filter"
// (the enum text) in its user info, so every view follows at once.
inline constexpr const char* imageFilterChangedNotification = "displayImageFilter";

// The filter kept in `preferences`; none when absent or not an enum text.
ImageFilter storedImageFilter(const platform::KeyValueStore& preferences);
// Keeps the filter in `preferences` and announces it on `notifications`.
void storeImageFilter(ImageFilter filter, platform::KeyValueStore& preferences,
                      platform::NotificationCenter& notifications);

namespace image_filter {
inline constexpr double contrast = 1.1; // black and white, and sepia
inline constexpr double sepiaRed = 1.0;
inline constexpr double sepiaGreen = 0.87;
inline constexpr double sepiaBlue = 0.68;
inline constexpr double vintageSaturation = 0.3;
inline constexpr double vintageContrast = 0.92;
inline constexpr double vintageBrightness = 0.04;
} // namespace image_filter

// One colour step of a filter. Saturation and contrast 1, brightness 0 and a white multiply
// leave a colour unchanged.
struct ColorAdjustment {
    enum class Kind { saturation, contrast, colorMultiply, brightness };
    Kind kind;
    double amount = 0;                       // saturation, contrast, brightness
    double red = 1, green = 1, blue = 1;     // colour multiply
};

// The steps of a filter, applied in order; none has no steps.
class ImageFilterModifier {
public:
    explicit ImageFilterModifier(ImageFilter filter) : m_filter(filter) {}
    ImageFilter filter() const { return m_filter; }
    std::vector<ColorAdjustment> steps() const;
    // Each step works on the result of the one before; opacity is kept.
    QRgb apply(QRgb color) const;
    QImage apply(const QImage& image) const;

private:
    ImageFilter m_filter;
};

// The image unchanged for none, else filtered.
QImage applyingImageFilter(const QImage& image, ImageFilter filter);

// Redrawn to fit within maximumDimension on its longer side (a square takes the full size
// on both); the pixel size is truncated. Degenerate sizes give the source back.
QImage resizedToFit(const QImage& image, double maximumDimension);

} // namespace engine
