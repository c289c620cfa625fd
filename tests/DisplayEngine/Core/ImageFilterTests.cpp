/*
 * Exercises the stored filter preference, the order in which filters cycle, the colour steps of a
 * filter and the scaling of images to a maximum side. ImageFilterModifier turns a filter into an
 * ordered list of steps and applies them to one pixel; applyingImageFilter does the same for a
 * whole image and is checked against the modifier on a sampled pixel. The preference test works on
 * the standard key-value store and the shared notification center, so its statements depend on
 * their order and on what the store already holds. The remaining tests build their own pixels and
 * images.
 */
#include "DisplayEngine/Core/ImageFilter.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace engine;

namespace {

// The first expectation needs a store where the key does not yet name another filter. The test
// ends with "vintage" stored and does not remove it, so code that later reads the same store can
// see that value.
TEST(ImageFilterTest, StoredPreferenceReadsNoneUnlessItIsAnEnumText)
{
    auto& store = platform::KeyValueStore::standard();
    EXPECT_EQ(storedImageFilter(platform::KeyValueStore::standard()), ImageFilter::none);
    // The text must match exactly: a capital, a trailing space or the title shown to the user
    // ("Black & White", see title() below) is refused and reads as none.
    for (const char* text : {"Sepia", "sepia ", "Black & White"}) {
        store.setValue("displayImageFilter", text);
        EXPECT_EQ(storedImageFilter(platform::KeyValueStore::standard()), ImageFilter::none) << text;
    }
    // A value of the wrong type reads as none too; the 2 is not taken as an index into the
    // filters.
    store.setValue("displayImageFilter", 2);
    EXPECT_EQ(storedImageFilter(platform::KeyValueStore::standard()), ImageFilter::none);

    std::string announced;
    // The callback writes to announced by reference. Declaring announced first keeps it alive
    // longer than the observation, since locals are destroyed in reverse order.
    auto observation = platform::NotificationCenter::shared().observe(
        imageFilterChangedNotification, [&](const nlohmann::json& info) { announced = info.at("filter"); });
    // The results are checked straight after this call without running an event loop, so both the
    // write and the notification must be complete when it returns.
    storeImageFilter(ImageFilter::vintage, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    EXPECT_EQ(store.stringValue("displayImageFilter"), "vintage");
    EXPECT_EQ(storedImageFilter(platform::KeyValueStore::standard()), ImageFilter::vintage);
    EXPECT_EQ(announced, "vintage");
}

TEST(ImageFilterTest, CyclingVisitsEveryFilterAndWraps)
{
    EXPECT_EQ(next(ImageFilter::none), ImageFilter::blackAndWhite);
    EXPECT_EQ(next(ImageFilter::blackAndWhite), ImageFilter::sepia);
    EXPECT_EQ(next(ImageFilter::sepia), ImageFilter::vintage);
    EXPECT_EQ(next(ImageFilter::vintage), ImageFilter::none);
    EXPECT_EQ(title(ImageFilter::blackAndWhite), "Black & White");
}

TEST(ImageFilterTest, ColourStepsFollowEachFilter)
{
    // Three clearly different channels make a lost or kept colour visible, and an alpha of 200
    // shows whether transparency survives.
    const QRgb orange = qRgba(230, 120, 40, 200);
    const QRgb blackAndWhite = ImageFilterModifier(ImageFilter::blackAndWhite).apply(orange);
    const QRgb sepia = ImageFilterModifier(ImageFilter::sepia).apply(orange);
    const QRgb vintage = ImageFilterModifier(ImageFilter::vintage).apply(orange);

    EXPECT_EQ(ImageFilterModifier(ImageFilter::none).apply(orange), orange);
    // Black and white is grey; sepia is that grey multiplied by the tint.
    EXPECT_EQ(qRed(blackAndWhite), qGreen(blackAndWhite));
    EXPECT_EQ(qGreen(blackAndWhite), qBlue(blackAndWhite));
    // The red factor of the tint is 1.0, so red keeps the grey value exactly. Green and blue get a
    // tolerance of 1.0 because channels are whole numbers and the product is rounded or cut.
    EXPECT_EQ(qRed(sepia), qRed(blackAndWhite));
    EXPECT_NEAR(qGreen(sepia), qGreen(blackAndWhite) * 0.87, 1.0);
    EXPECT_NEAR(qBlue(sepia), qBlue(blackAndWhite) * 0.68, 1.0);
    // Vintage keeps some colour, less than the original, and lifts black.
    EXPECT_GT(qRed(vintage), qBlue(vintage));
    EXPECT_LT(qRed(vintage) - qBlue(vintage), 230 - 40);
    // Black has no colour to lose, so the lift must come from the contrast below 1 and the added
    // brightness.
    EXPECT_GT(qRed(ImageFilterModifier(ImageFilter::vintage).apply(qRgb(0, 0, 0))), 0);
    EXPECT_EQ(qAlpha(vintage), 200);
    // Contrast 1.1 pushes white past its end and clamps it.
    EXPECT_EQ(ImageFilterModifier(ImageFilter::blackAndWhite).apply(qRgb(255, 255, 255)), qRgb(255, 255, 255));
}

TEST(ImageFilterTest, StepsOfEachFilterInOrder)
{
    using Kind = ColorAdjustment::Kind;
    // Expected values of one adjustment. Members that a kind has no use for are compared as well,
    // so they must keep their neutral values: 1 for the colour factors, and 0 for the amount of a
    // colorMultiply step.
    struct Step {
        Kind kind;
        double amount, red, green, blue;
    };
    const struct {
        ImageFilter filter;
        std::vector<Step> steps;
    } cases[] = {
        {ImageFilter::none, {}},
        {ImageFilter::blackAndWhite, {{Kind::saturation, 0, 1, 1, 1}, {Kind::contrast, 1.1, 1, 1, 1}}},
        {ImageFilter::sepia,
         {{Kind::saturation, 0, 1, 1, 1}, {Kind::contrast, 1.1, 1, 1, 1}, {Kind::colorMultiply, 0, 1.0, 0.87, 0.68}}},
        {ImageFilter::vintage,
         {{Kind::saturation, 0.3, 1, 1, 1}, {Kind::contrast, 0.92, 1, 1, 1}, {Kind::brightness, 0.04, 1, 1, 1}}},
    };
    for (const auto& testCase : cases) {
        const auto steps = ImageFilterModifier(testCase.filter).steps();
        // Stops the test on a length mismatch, because the loop below indexes the expected steps
        // with positions taken from the actual ones.
        ASSERT_EQ(steps.size(), testCase.steps.size()) << enumText(testCase.filter);
        for (std::size_t index = 0; index < steps.size(); ++index) {
            const auto& expected = testCase.steps[index];
            EXPECT_EQ(steps[index].kind, expected.kind) << enumText(testCase.filter) << ' ' << index;
            EXPECT_DOUBLE_EQ(steps[index].amount, expected.amount) << enumText(testCase.filter) << ' ' << index;
            EXPECT_DOUBLE_EQ(steps[index].red, expected.red);
            EXPECT_DOUBLE_EQ(steps[index].green, expected.green);
            EXPECT_DOUBLE_EQ(steps[index].blue, expected.blue);
        }
    }

    // Vintage keeps 30 % of a colour's distance from its grey before contrast and brightness.
    const QRgb colour = qRgb(200, 100, 50);
    const QRgb vintage = ImageFilterModifier(ImageFilter::vintage).apply(colour);
    // Red minus blue is used because the grey and the added brightness are the same in both
    // channels and cancel out. That leaves 150 * 0.3 * 0.92 = 41.4, and the tolerance of 1.5
    // covers the rounding of two channels.
    const double spreadBefore = 200 - 50;
    const double spreadAfter = qRed(vintage) - qBlue(vintage);
    EXPECT_NEAR(spreadAfter, spreadBefore * 0.3 * 0.92, 1.5);
}

TEST(ImageFilterTest, NoneLeavesAnImageUntouched)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    EXPECT_EQ(applyingImageFilter(image, ImageFilter::none), image);
    const QImage filtered = applyingImageFilter(image, ImageFilter::sepia);
    EXPECT_EQ(filtered.size(), image.size());
    // Pixel (3, 2) is the last one of a 4 by 3 image, so a loop that stopped a row or column early
    // would show here.
    EXPECT_EQ(filtered.pixel(3, 2), ImageFilterModifier(ImageFilter::sepia).apply(image.pixel(3, 2)));
}

TEST(ResizedToFitTest, LongerSideTakesTheMaximumAndPixelsAreTruncated)
{
    // The shorter side is scaled by the same factor and cut, not rounded: 2000 * 1000 / 3000 =
    // 666.67 gives 666. The 30 by 20 case shows that small images are enlarged to the maximum as
    // well.
    const struct {
        int width, height;
        double maximum;
        QSize expected;
    } cases[] = {
        {4000, 3000, 1000, {1000, 750}},
        {3000, 4000, 1000, {750, 1000}},
        {2000, 2000, 1000, {1000, 1000}},
        {3000, 2000, 1000, {1000, 666}},
        {30, 20, 1000, {1000, 666}},
    };
    for (const auto& testCase : cases) {
        QImage source(testCase.width, testCase.height, QImage::Format_RGB32);
        source.fill(Qt::red);
        EXPECT_EQ(resizedToFit(source, testCase.maximum).size(), testCase.expected) << testCase.width;
    }
    QImage source(40, 30, QImage::Format_RGB32);
    source.fill(Qt::blue);
    // A maximum that gives no usable size leaves the image at its own size: zero, negative, not a
    // number, below one pixel, or far beyond the range of an int.
    for (double maximum : {0.0, -5.0, std::nan(""), 0.5, 1e300})
        EXPECT_EQ(resizedToFit(source, maximum).size(), source.size()) << maximum;
    EXPECT_TRUE(resizedToFit(QImage(), 100).isNull());
}

} // namespace
