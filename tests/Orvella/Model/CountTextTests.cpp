/*
 * Pins down how byte sizes and item counts are written out. Sizes climb in steps of 1024 and keep
 * a decimal point under any locale tried here, while plain counts take their digit grouping from
 * the locale, so the same calls run under a German and an English guard.
 */
#include "Orvella/Model/CountText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <utility>

using namespace orvella;

namespace {
using LocaleGuard = testing_support::ScopedLocale;
} // namespace

TEST(ByteCountTextTest, StepsOf1024WithTrimmedDecimals)
{
    // The unit is picked before rounding: 1'048'575 bytes is still below 1 MB, so its 1023.999 KB
    // rounds to "1024 KB". GB is the last step, which leaves 2^40 bytes as "1024 GB".
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {655'360, "640 KB"},
        {1'048'575, "1024 KB"},
        {1'048'576, "1 MB"},
        {1'572'864, "1.5 MB"},
        {1'073'741'824, "1 GB"},
        {1'610'612'736, "1.5 GB"},
        {10'737'418'240, "10 GB"},
        {1'099'511'627'776, "1024 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ByteCountText::format(bytes), text) << bytes;
}

TEST(ByteCountTextTest, KeepsTheDecimalPointUnderAGermanLocale)
{
    LocaleGuard german("de_DE.UTF-8");
    if (!german.available())
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this system (.ci/test generates it)";
    EXPECT_EQ(ByteCountText::format(1'572'864), "1.5 MB");
    EXPECT_EQ(ByteCountText::format(2'684'354'560), "2.5 GB");
    EXPECT_EQ(ByteCountText::format(10'737'418'240), "10 GB");
    EXPECT_EQ(ByteCountText::format(655'360), "640 KB");
    // The dot in the grouped count shows that the German locale is in force while the sizes above
    // ignore it.
    EXPECT_EQ(CountText::format(20'000), "20.000");
}

TEST(CountTextTest, GroupsAsTheLocaleDoes)
{
    LocaleGuard english("en_US");
    EXPECT_EQ(CountText::format(1), "1");
    EXPECT_EQ(CountText::format(1234), "1,234");
    EXPECT_EQ(CountText::format(20'000), "20,000");
}
