#pragma once

#include "Platform/Clock.h"

#include <QUuid>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Raised by the strict readers below; callers that must not fail catch it and fall back.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace coding {

// Dates in the engine's stored JSON are seconds since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(platform::TimePoint time);
platform::TimePoint dateFromReferenceSeconds(double seconds);

// Standard hyphenated text, upper case as written; parsing accepts either case but only
// the bare 36-character form.
std::string uuidText(const QUuid& id);
std::optional<QUuid> parseUuid(std::string_view text);

// The member under key, or nullptr when it is absent or JSON null.
const nlohmann::json* presentMember(const nlohmann::json& object, std::string_view key);
// The member under key; absent or null is an error.
const nlohmann::json& requiredMember(const nlohmann::json& object, std::string_view key);

// Each reader accepts exactly one JSON type (numbers of either kind for doubles, whole
// numbers for integers) and raises DecodingError for anything else.
bool readBool(const nlohmann::json& value, std::string_view what);
double readDouble(const nlohmann::json& value, std::string_view what);
std::int64_t readInteger(const nlohmann::json& value, std::string_view what);
std::uint64_t readUnsigned(const nlohmann::json& value, std::string_view what);
std::string readString(const nlohmann::json& value, std::string_view what);
QUuid readUuid(const nlohmann::json& value, std::string_view what);
platform::TimePoint readDate(const nlohmann::json& value, std::string_view what);

// Reads an optional member with one of the readers above: absent or null gives nothing.
template <typename Reader>
auto readOptional(const nlohmann::json& object, std::string_view key, Reader reader)
    -> std::optional<decltype(reader(object, key))>
{
    if (const auto* member = presentMember(object, key))
        return reader(*member, key);
    return std::nullopt;
}

void requireObject(const nlohmann::json& value, std::string_view what);

} // namespace coding
} // namespace engine
