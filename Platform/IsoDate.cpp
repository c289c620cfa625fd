/*
 * Reads and writes internet date-times. Parsing walks the text once from left to right with a
 * scanner whose steps either consume what they expect or fail, then checks the ranges and moves
 * the local time to UTC. Formatting goes the other way, splitting a time point into day and time
 * of day.
 */
#include "Platform/IsoDate.h"

#include <chrono>
#include <cstdio>

namespace platform::IsoDate {

namespace {

using namespace std::chrono;

class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    // Takes exactly `count` digits. On failure the position stays put, but `value` may already be
    // overwritten.
    bool digits(std::size_t count, int& value)
    {
        if (m_position + count > m_text.size())
            return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = m_text[m_position + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        m_position += count;
        return true;
    }

    // Does not move on a mismatch, so parse can also use it to test for an optional character.
    bool literal(char expected)
    {
        if (m_position >= m_text.size() || m_text[m_position] != expected)
            return false;
        ++m_position;
        return true;
    }

    std::optional<char> peek() const
    {
        return m_position < m_text.size() ? std::optional<char>(m_text[m_position]) : std::nullopt;
    }

    bool atEnd() const { return m_position == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

bool isBlank(std::string_view text)
{
    for (char c : text)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

} // namespace

std::optional<TimePoint> parse(std::optional<std::string_view> text)
{
    if (!text || isBlank(*text))
        return std::nullopt;
    Scanner scan(*text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!scan.digits(4, year) || !scan.literal('-') || !scan.digits(2, month) || !scan.literal('-') ||
        !scan.digits(2, day) || !scan.literal('T') || !scan.digits(2, hour) || !scan.literal(':') ||
        !scan.digits(2, minute) || !scan.literal(':') || !scan.digits(2, second))
        return std::nullopt;

    nanoseconds fraction{0};
    if (scan.literal('.')) {
        int digitCount = 0;
        long long scaled = 0;
        int digit = 0;
        while (scan.peek() && *scan.peek() >= '0' && *scan.peek() <= '9') {
            scan.digits(1, digit);
            if (digitCount < 9)
                scaled = scaled * 10 + digit; // finer than a nanosecond is dropped
            ++digitCount;
        }
        if (digitCount == 0)
            return std::nullopt;
        // Pads to nine digits, so the number counts nanoseconds: ".25" gives 25, then seven zeros
        // make it 250000000.
        for (int i = digitCount; i < 9; ++i)
            scaled *= 10;
        fraction = nanoseconds(scaled);
    }

    minutes offset{0};
    if (!scan.literal('Z')) {
        const auto sign = scan.peek();
        int offsetHours = 0, offsetMinutes = 0;
        if (!sign || (*sign != '+' && *sign != '-'))
            return std::nullopt;
        scan.literal(*sign);
        if (!scan.digits(2, offsetHours) || !scan.literal(':') || !scan.digits(2, offsetMinutes) ||
            offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign covers the minutes too: -03:30 is -210 minutes.
        offset = minutes(offsetHours * 60 + offsetMinutes) * (*sign == '-' ? -1 : 1);
    }
    // Anything after the zone makes the whole text invalid.
    if (!scan.atEnd())
        return std::nullopt;

    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // The scanner checked only digits; this refuses dates such as 2023-02-29.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // The clock counts nanoseconds in 64 bits, which spans the years 1678 to 2262.
    if (year < 1678 || year > 2261)
        return std::nullopt;
    // Local time is UTC plus the offset, so the offset is taken away: 09:30+02:00 becomes 07:30Z.
    const auto time = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + fraction - offset;
    return time_point_cast<TimePoint::duration>(time);
}

std::string format(TimePoint date)
{
    // Rounds down rather than towards zero, which matters before 1970: half a second before the
    // epoch is 1969-12-31T23:59:59Z, and the time within the day is never negative.
    const auto whole = floor<seconds>(date);
    const auto dayStart = floor<days>(whole);
    const year_month_day ymd{dayStart};
    const hh_mm_ss<seconds> time{whole - dayStart};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return buffer;
}

} // namespace platform::IsoDate
