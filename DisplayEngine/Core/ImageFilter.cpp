/*
 * Turns a chosen filter into a short list of colour steps, runs them over single colours or whole
 * images, and keeps the choice in the preferences. Whole images go pixel by pixel through the
 * single-colour path, so both give the same colours. The stored value and the announcement carry
 * the same enum text, which is also what reading the preference back expects. Resizing stands
 * apart and uses no filter.
 */
#include "DisplayEngine/Core/ImageFilter.h"

#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

std::string_view title(ImageFilter filter)
{
    switch (filter) {
    case ImageFilter::none: return "None";
    case ImageFilter::blackAndWhite: return "Black & White";
    case ImageFilter::sepia: return "Sepia";
    case ImageFilter::vintage: return "Vintage";
    }
    return {};
}

std::string_view symbolName(ImageFilter filter)
{
    switch (filter) {
    case ImageFilter::none: return "photo";
    case ImageFilter::blackAndWhite: return "circle.lefthalf.fill";
    case ImageFilter::sepia: return "drop.fill";
    case ImageFilter::vintage: return "camera.filters";
    }
    return {};
}

ImageFilter next(ImageFilter filter)
{
    const auto cases = allCases<ImageFilter>();
    // The order comes from the text table, so sepia gives vintage. The search must succeed: a
    // filter left out of the table would make `found` the end, and `found + 1` would step past it.
    const auto found = std::find(cases.begin(), cases.end(), filter);
    return found + 1 == cases.end() ? cases.front() : *(found + 1);
}

ImageFilter storedImageFilter(const platform::KeyValueStore& preferences)
{
    const auto text = preferences.stringValue(displayImageFilterKey);
    // Two fallbacks meet here: no stored text, and a text that names no case. Matching is
    // case-sensitive, so a stored "Sepia" reads as none.
    return text ? fromEnumText<ImageFilter>(*text).value_or(ImageFilter::none) : ImageFilter::none;
}

void storeImageFilter(ImageFilter filter, platform::KeyValueStore& preferences,
                      platform::NotificationCenter& notifications)
{
    const std::string text(enumText(filter));
    // Stored before it is posted, so an observer that reads the preference on being notified finds
    // the new value. The old value is not compared, so storing the same filter again posts again.
    preferences.setValue(displayImageFilterKey, text);
    notifications.post(imageFilterChangedNotification, {{"filter", text}});
}

std::vector<ColorAdjustment> ImageFilterModifier::steps() const
{
    using Kind = ColorAdjustment::Kind;
    using namespace image_filter;
    switch (m_filter) {
    case ImageFilter::none: return {};
    case ImageFilter::blackAndWhite: return {{Kind::saturation, 0}, {Kind::contrast, contrast}};
    case ImageFilter::sepia:
        // The tint must come last: saturation 0 first makes the three channels equal, and the
        // multiply then colours that grey. White ends as 1.0, 0.87, 0.68, which is 255, 222, 173
        // in bytes.
        return {{Kind::saturation, 0}, {Kind::contrast, contrast}, {Kind::colorMultiply, 0, sepiaRed, sepiaGreen, sepiaBlue}};
    case ImageFilter::vintage:
        // Lifts the dark end: black goes from 0 to 0.04 by the contrast step, then to 0.08 by the
        // brightness step, about 20 of 255.
        return {{Kind::saturation, vintageSaturation}, {Kind::contrast, vintageContrast}, {Kind::brightness, vintageBrightness}};
    }
    return {};
}

QRgb ImageFilterModifier::apply(QRgb color) const
{
    // Channels are worked on as 0 to 1 and clamped after each step, so what overshoots in one step
    // is lost to the next.
    double red = qRed(color) / 255.0;
    double green = qGreen(color) / 255.0;
    double blue = qBlue(color) / 255.0;
    const auto clamp = [](double value) { return std::clamp(value, 0.0, 1.0); };
    for (const auto& step : steps()) {
        switch (step.kind) {
        case ColorAdjustment::Kind::saturation: {
            // Mixes each channel with the luminance (Rec. 709 weights).
            const double luminance = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
            // The luminance is taken before any channel is overwritten, so all three mix with the
            // same value. Amount 0 gives plain grey, 1 gives the channel back.
            red = clamp(luminance + step.amount * (red - luminance));
            green = clamp(luminance + step.amount * (green - luminance));
            blue = clamp(luminance + step.amount * (blue - luminance));
            break;
        }
        case ColorAdjustment::Kind::contrast:
            // Scales the distance from mid-grey, which itself stays put. With 1.1, 0.8 becomes
            // 0.83, while 0.97 would reach 1.017 and is clamped to 1.
            red = clamp((red - 0.5) * step.amount + 0.5);
            green = clamp((green - 0.5) * step.amount + 0.5);
            blue = clamp((blue - 0.5) * step.amount + 0.5);
            break;
        case ColorAdjustment::Kind::colorMultiply:
            red = clamp(red * step.red);
            green = clamp(green * step.green);
            blue = clamp(blue * step.blue);
            break;
        case ColorAdjustment::Kind::brightness:
            red = clamp(red + step.amount);
            green = clamp(green + step.amount);
            blue = clamp(blue + step.amount);
            break;
        }
    }
    // Rounds to the nearest byte; the clamping above keeps the result within 0 to 255.
    const auto byte = [](double value) { return static_cast<int>(std::lround(value * 255.0)); };
    return qRgba(byte(red), byte(green), byte(blue), qAlpha(color));
}

QImage ImageFilterModifier::apply(const QImage& image) const
{
    if (m_filter == ImageFilter::none || image.isNull())
        return image;
    // The cast below needs one unpremultiplied QRgb per pixel, which this format guarantees.
    // scanLine detaches `result` from shared data, so the caller's image is not changed.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = apply(line[x]);
    }
    return result;
}

QImage applyingImageFilter(const QImage& image, ImageFilter filter)
{
    if (filter == ImageFilter::none)
        return image;
    return ImageFilterModifier(filter).apply(image);
}

QImage resizedToFit(const QImage& image, double maximumDimension)
{
    const double width = image.width();
    const double height = image.height();
    if (image.isNull() || width <= 0 || height <= 0 || !std::isfinite(maximumDimension) || maximumDimension <= 0)
        return image;
    const double aspect = width / height;
    // The longer side takes the maximum and the other follows the aspect: 4000 by 3000 with a
    // maximum of 1000 gives 1000 by 750. Smaller images are enlarged in the same way.
    const double targetWidth = aspect > 1 ? maximumDimension : maximumDimension * aspect;
    const double targetHeight = aspect > 1 ? maximumDimension / aspect : maximumDimension;
    // Pixel sizes are truncated. A bitmap that cannot be made (a side of no pixels, or too
    // large to allocate) leaves the source as it is.
    constexpr double largestSide = std::numeric_limits<int>::max() / 8;
    // Tested before the casts to int: 5000 by 2 with a maximum of 1000 gives a height of 0.4,
    // which would truncate to 0.
    if (targetWidth < 1 || targetHeight < 1 || targetWidth > largestSide || targetHeight > largestSide)
        return image;
    // The aspect is already in the two sizes, so Qt is told not to fit the image a second time.
    const QImage resized = image.convertToFormat(QImage::Format_ARGB32).scaled(
        static_cast<int>(targetWidth), static_cast<int>(targetHeight), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return resized.isNull() ? image : resized;
}

} // namespace engine
