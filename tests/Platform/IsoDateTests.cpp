/*
 * Pins down which texts the date parser takes and how a time is written back as text. A table
 * pairs each text, or none at all, with the time it must give or with no result. A second test
 * formats times on both sides of the epoch and ends by parsing what it formatted.
 */
#include "Platform/IsoDate.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace platform;
using namespace std::chrono;

namespace {

TEST(IsoDateTest, ParsesInternetDateTimes)
{
    const auto base = sys_days(2024y / 5 / 1) + 9h + 30min;
    struct Case {
        std::optional<std::string_view> text;
        std::optional<TimePoint> date;
    };
    // The offset is taken off to reach UTC: 11:30 at +02:00 and 09:00 at -00:30 both give 09:30.
    const Case cases[] = {
        {"2024-05-01T09:30:00Z", base},
        {"2024-05-01T09:30:00.250Z", base + 250ms},
        {"2024-05-01T09:30:00.5Z", base + 500ms},
        {"2024-05-01T11:30:00+02:00", base},
        {"2024-05-01T09:00:00-00:30", base},
        {"2024-02-29T00:00:00Z", sys_days(2024y / 2 / 29)},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {" 2024-05-01T09:30:00Z", std::nullopt},
        {"2024-05-01T09:30:00Z ", std::nullopt},
        {"2024-05-01T09:30:00", std::nullopt},
        {"2024-05-01 09:30:00Z", std::nullopt},
        {"2024-05-01T09:30:00.Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T09:30:60Z", std::nullopt},
        {"2024-05-01T09:30:00+2:00", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt}, // beyond what the clock can hold
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsoDate::parse(c.text), c.date) << c.text.value_or("<absent>");
}

TEST(IsoDateTest, FormatsInUTCToTheSecond)
{
    const TimePoint date = sys_days(2024y / 5 / 1) + 9h + 30min + 999ms;
    EXPECT_EQ(IsoDate::format(date), "2024-05-01T09:30:00Z");
    EXPECT_EQ(IsoDate::format(TimePoint{}), "1970-01-01T00:00:00Z");
    // Half a second before the epoch: rounding down gives -1 s, which is 23:59:59, where cutting
    // towards zero would give midnight of 1970.
    const TimePoint before = sys_days(1969y / 12 / 31) + 23h + 59min + 59s + 500ms;
    EXPECT_EQ(IsoDate::format(before), "1969-12-31T23:59:59Z");
    EXPECT_EQ(IsoDate::parse(IsoDate::format(date)), floor<seconds>(date));
}

} // namespace
