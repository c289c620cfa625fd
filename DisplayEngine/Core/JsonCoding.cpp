/*
 * Strict building blocks for reading the engine's JSON, plus the date and UUID forms it stores.
 * Lookups find a member and treat null as absent; readers then check its type and range before
 * converting it. Failures in the readers end in one helper that throws, naming the member, so
 * callers need no error codes. Dates and UUIDs build on the plainer checks.
 */
#include "DisplayEngine/Core/JsonCoding.h"

#include <cmath>
#include <limits>

namespace engine::coding {

namespace {
// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double referenceDateOffset = 978307200.0;

// Being declared as not returning lets a reader end with this call and no return value. For "size"
// and "a whole number" the message is: "size" is not a whole number.
[[noreturn]] void fail(std::string_view what, std::string_view expected)
{
    throw DecodingError("\"" + std::string(what) + "\" is not " + std::string(expected));
}
} // namespace

double secondsSinceReferenceDate(platform::TimePoint time)
{
    // Moves the zero point from 1970 to 2001: Unix time 978307260 gives 60, and earlier dates than
    // 2001 come out negative.
    const auto sinceEpoch = std::chrono::duration<double>(time.time_since_epoch()).count();
    return sinceEpoch - referenceDateOffset;
}

platform::TimePoint dateFromReferenceSeconds(double seconds)
{
    return platform::TimePoint{} + platform::toDuration(platform::Seconds(seconds + referenceDateOffset));
}

std::string uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::optional<QUuid> parseUuid(std::string_view text)
{
    // The shape is checked by hand because Qt's parser also accepts a form in braces and reports
    // failure as a null id, not as an error.
    if (text.size() != 36)
        return std::nullopt;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        // These positions split the text into groups of 8, 4, 4, 4 and 12 digits.
        const bool hyphenPosition = index == 8 || index == 13 || index == 18 || index == 23;
        const bool hexDigit = (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f') ||
                              (character >= 'A' && character <= 'F');
        if (hyphenPosition ? character != '-' : !hexDigit)
            return std::nullopt;
    }
    return QUuid::fromString(QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())));
}

const nlohmann::json* presentMember(const nlohmann::json& object, std::string_view key)
{
    // A value that is not an object has no members, so it gives nullptr here and no exception.
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    // Points into `object`, so it is valid only while that object lives and the member stays in
    // place.
    return &*found;
}

const nlohmann::json& requiredMember(const nlohmann::json& object, std::string_view key)
{
    if (const auto* member = presentMember(object, key))
        return *member;
    throw DecodingError("missing \"" + std::string(key) + "\"");
}

void requireObject(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_object())
        fail(what, "an object");
}

bool readBool(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_boolean())
        fail(what, "a Boolean");
    return value.get<bool>();
}

double readDouble(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_number())
        fail(what, "a number");
    // Whole numbers are accepted too, so 35 reads as 35.0.
    return value.get<double>();
}

std::int64_t readInteger(const nlohmann::json& value, std::string_view what)
{
    // Must come before the is_number_integer test, which is also true for unsigned values; the
    // range check would then be skipped and a number above the signed maximum would wrap.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(what, "a whole number in range");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Accepts floats without a fraction. The bounds lie just inside the 64-bit range, about
        // 9.22e18, so the cast cannot overflow.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2e18 && number <= 9.2e18)
            return static_cast<std::int64_t>(number);
    }
    fail(what, "a whole number");
}

std::uint64_t readUnsigned(const nlohmann::json& value, std::string_view what)
{
    // Taken directly, so values above the signed maximum are kept; other numbers go through the
    // signed reader, where 12.0 gives 12, and -1 is refused below.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    const std::int64_t number = readInteger(value, what);
    if (number < 0)
        fail(what, "a non-negative whole number");
    return static_cast<std::uint64_t>(number);
}

std::string readString(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_string())
        fail(what, "a text");
    return value.get<std::string>();
}

QUuid readUuid(const nlohmann::json& value, std::string_view what)
{
    if (value.is_string()) {
        if (auto id = parseUuid(value.get_ref<const std::string&>()))
            return *id;
    }
    fail(what, "a UUID");
}

platform::TimePoint readDate(const nlohmann::json& value, std::string_view what)
{
    const double seconds = readDouble(value, what);
    // Far outside the clock's range the conversion would overflow.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1.0e11)
        fail(what, "a date in range");
    return dateFromReferenceSeconds(seconds);
}

} // namespace engine::coding
