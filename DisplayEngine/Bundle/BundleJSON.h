#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

// An ordered JSON value, built once from a manifest and printed once. Objects keep their
// members in the order they were appended, so the same manifest always prints the same bytes.
class BundleJSON {
public:
    using Member = std::pair<std::string, BundleJSON>;
    using Object = std::vector<Member>;
    using Array = std::vector<BundleJSON>;
    using Value = std::variant<Object, Array, std::string, std::int64_t, double, bool>;

    static BundleJSON object(Object members = {}) { return make<Object>(std::move(members)); }
    static BundleJSON array(Array elements = {}) { return make<Array>(std::move(elements)); }
    static BundleJSON string(std::string text) { return make<std::string>(std::move(text)); }
    static BundleJSON integer(std::int64_t number) { return make<std::int64_t>(number); }
    static BundleJSON number(double number) { return make<double>(number); }
    static BundleJSON boolean(bool flag) { return make<bool>(flag); }

    const Value& value() const { return m_value; }

    // Appends a member; only meaningful on an object.
    void append(std::string key, BundleJSON value);

    // Indented text without a final line break; `indent` is the nesting level's spaces.
    static std::string render(int indent, const BundleJSON& value);
    // A JSON string literal, quotation marks included.
    static std::string escape(std::string_view text);
    // Shortest round-trip digits; plain notation from 1e-4 up to 1e16, ".0" on whole values.
    static std::string formatDouble(double number);

    static void renderInto(std::string& out, int indent, const BundleJSON& value);
    static void escapeInto(std::string& out, std::string_view text);

private:
    template <typename T, typename Payload>
    static BundleJSON make(Payload&& payload)
    {
        BundleJSON json;
        json.m_value.emplace<T>(std::forward<Payload>(payload));
        return json;
    }
    BundleJSON() = default;
    Value m_value;
};

} // namespace engine
