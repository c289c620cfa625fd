/*
 * Turns a parsed JSON tree into manifest records and records back into JSON text, both driven by
 * the lists in Fields<Record>. Reading goes from fromJSON to decodeRecord, which looks up each
 * listed name and passes its value to decodeValue; that calls back into decodeRecord for nested
 * records, vectors and the asset map. Writing mirrors this with encodeRecord and encodeValue,
 * which build the BundleJSON tree that jsonData renders. Decoding is lenient: a value of the wrong
 * kind leaves its field empty, and names outside a list are counted rather than kept.
 */
#include "DisplayEngine/Bundle/BundleManifestCoding.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleManifestFields.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>

namespace engine {

using nlohmann::json;
using namespace bundle_fields;

namespace {

// Lets the if constexpr chains below pick the array branch; the element type must itself be a
// record with a Fields list.
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// Records opt in to counting just by having this member; decodeRecord skips the count for those
// without it.
template <typename Record>
concept CountsUnknownMembers = requires(Record record) { record.unknownMemberCount; };

// Declared ahead because decodeValue and decodeRecord call each other.
template <typename Record>
Record decodeRecord(const json& object);

// Picks the reader from the field's type at compile time. The result is empty for a JSON null or a
// value of another kind, so the caller cannot tell those from a missing member.
template <typename T>
std::optional<T> decodeValue(const json& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        if (value.is_string())
            return value.get_ref<const std::string&>();
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, bool>) {
        return jsonBool(&value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return jsonInteger(&value);
    } else if constexpr (std::is_same_v<T, double>) {
        return jsonDouble(&value);
    } else if constexpr (std::is_same_v<T, std::map<std::string, BundleAsset>>) {
        if (!value.is_object())
            return std::nullopt;
        // An asset whose value is not an object is dropped, and the others are kept. An empty JSON
        // object gives an empty map, not an absent one.
        T assets;
        for (const auto& [key, asset] : value.items())
            if (asset.is_object())
                assets.emplace(key, decodeRecord<BundleAsset>(asset));
        return assets;
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array())
            return std::nullopt;
        // Elements that are not objects are skipped, so the list can be shorter than the array and
        // later positions shift: [{...}, 3, {...}] gives two records.
        T list;
        list.reserve(value.size());
        for (const auto& element : value)
            if (element.is_object())
                list.push_back(decodeRecord<typename T::value_type>(element));
        return list;
    } else {
        if (!value.is_object())
            return std::nullopt;
        return decodeRecord<T>(value);
    }
}

template <typename Record>
Record decodeRecord(const json& object)
{
    // Anything but an object yields a default record with every listed field as the record's own
    // initializers leave it.
    Record record;
    if (!object.is_object())
        return record;
    std::size_t known = 0;
    std::apply(
        [&](const auto&... fields) {
            const auto decodeField = [&](const auto& field) {
                const auto found = object.find(field.name);
                if (found == object.end())
                    return;
                // Counted before the value is decoded, so a listed name with a null or mistyped
                // value still is not an unknown member. Names within one list must differ, or this
                // count could exceed the object's size and the subtraction below would wrap.
                ++known;
                using T = typename std::remove_reference_t<decltype(record.*(field.member))>::value_type;
                record.*(field.member) = decodeValue<T>(*found);
            };
            (decodeField(fields), ...);
        },
        Fields<Record>::list);
    // A parsed object holds one value per name, so whatever was not looked up is unknown.
    if constexpr (CountsUnknownMembers<Record>)
        record.unknownMemberCount = static_cast<std::int64_t>(object.size() - known);
    return record;
}

// Builds the list of names once per record type, on first use; initialization of a function-local
// static is thread-safe. The views point at the string literals in Fields, which live as long as
// the program.
template <typename Record>
const std::vector<std::string_view>& knownKeysOf()
{
    // Never destroyed: a manifest is read on a worker, which may still run at exit.
    static const auto* keys = std::apply(
        [](const auto&... fields) { return new std::vector<std::string_view>{fields.name...}; }, Fields<Record>::list);
    return *keys;
}

template <typename Record>
BundleJSON encodeRecord(const Record& record);

// The inverse of decodeValue, choosing by the same types; a new field type needs a branch in both.
template <typename T>
BundleJSON encodeValue(const T& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return BundleJSON::string(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return BundleJSON::boolean(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return BundleJSON::integer(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return BundleJSON::number(value);
    } else if constexpr (std::is_same_v<T, std::map<std::string, BundleAsset>>) {
        auto object = BundleJSON::object();
        // Known asset keys come first, in the fixed order of assetKeyOrder, and the rest follow in
        // the map's sorted order. The output therefore depends only on the contents.
        for (std::string_view key : BundleFormat::assetKeyOrder)
            if (const auto found = value.find(std::string(key)); found != value.end())
                object.append(found->first, encodeRecord(found->second));
        for (const auto& [key, asset] : value) {
            // Skips keys already written by the loop above, which would otherwise appear twice in
            // the object.
            bool known = false;
            for (std::string_view knownKey : BundleFormat::assetKeyOrder)
                known = known || key == knownKey;
            if (!known)
                object.append(key, encodeRecord(asset));
        }
        return object;
    } else if constexpr (IsVector<T>::value) {
        BundleJSON::Array elements;
        elements.reserve(value.size());
        for (const auto& element : value)
            elements.push_back(encodeRecord(element));
        return BundleJSON::array(std::move(elements));
    } else {
        return encodeRecord(value);
    }
}

// Writes the members in list order. Fields outside the list, such as unknownMemberCount, never
// reach the output.
template <typename Record>
BundleJSON encodeRecord(const Record& record)
{
    auto object = BundleJSON::object();
    std::apply(
        [&](const auto&... fields) {
            // The test asks whether the optional holds a value, not what the value is: false, 0
            // and an empty string are written, while an absent field is left out instead of
            // becoming null.
            const auto encodeField = [&](const auto& field) {
                if (const auto& value = record.*(field.member))
                    object.append(std::string(field.name), encodeValue(*value));
            };
            (encodeField(fields), ...);
        },
        Fields<Record>::list);
    return object;
}

} // namespace

std::optional<bool> jsonBool(const json* value)
{
    if (value && value->is_boolean())
        return value->get<bool>();
    return std::nullopt;
}

// Accepts any JSON number that fits in 64 signed bits once its fraction is cut off: 2.9 gives 2
// and -2.9 gives -2.
std::optional<std::int64_t> jsonInteger(const json* value)
{
    if (!value)
        return std::nullopt;
    // The library reports unsigned numbers as integers too, and its parser stores non-negative
    // ones as unsigned. They must go to the range check below rather than be converted here.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt; // beyond what an integer member can hold
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_float()) {
        // NaN and infinity pass through trunc unchanged and are refused below. The range test has
        // to precede the cast, since casting an out-of-range double is undefined behaviour. The
        // lower bound itself, -2^63, is allowed because it is the smallest int64 value.
        const double number = std::trunc(value->get<double>());
        // 2^63 is exactly representable; anything at or past it cannot be cut to 64 bits.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Integers are accepted as well, so 5 reads as 5.0; those beyond 2^53 may be rounded.
std::optional<double> jsonDouble(const json* value)
{
    if (value && value->is_number())
        return value->get<double>();
    return std::nullopt;
}

// Counts against an explicit list of names instead of a Fields list: members "id" and "x" against
// the known key "id" give 1.
std::int64_t countUnknownMembers(const json& object, const std::vector<std::string_view>& knownKeys)
{
    if (!object.is_object())
        return 0;
    std::int64_t unknown = 0;
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (std::string_view key : knownKeys)
            known = known || name == key;
        unknown += known ? 0 : 1;
    }
    return unknown;
}

#define ORVELLA_BUNDLE_RECORD(Record)                                                                              \
    Record Record::fromJSON(const json& object) { return decodeRecord<Record>(object); }
// BundleManifest is not in this list because its fromJSON, defined below, does more than decode
// the fields.
ORVELLA_BUNDLE_RECORD(BundleCreatedBy)
ORVELLA_BUNDLE_RECORD(BundleCounts)
ORVELLA_BUNDLE_RECORD(BundleTier)
ORVELLA_BUNDLE_RECORD(BundleDerivatives)
ORVELLA_BUNDLE_RECORD(BundleFlowJSON)
ORVELLA_BUNDLE_RECORD(BundlePlaybackJSON)
ORVELLA_BUNDLE_RECORD(BundlePerScreenJSON)
ORVELLA_BUNDLE_RECORD(BundleDisplayJSON)
ORVELLA_BUNDLE_RECORD(BundlePlayerEntry)
ORVELLA_BUNDLE_RECORD(BundleAsset)
ORVELLA_BUNDLE_RECORD(BundleItem)
ORVELLA_BUNDLE_RECORD(BundleBrandingOverlayJson)
ORVELLA_BUNDLE_RECORD(BundleBrandingJson)
#undef ORVELLA_BUNDLE_RECORD

#define ORVELLA_BUNDLE_KNOWN_KEYS(Record)                                                                          \
    const std::vector<std::string_view>& Record::knownKeys() { return knownKeysOf<Record>(); }
ORVELLA_BUNDLE_KNOWN_KEYS(BundleCreatedBy)
ORVELLA_BUNDLE_KNOWN_KEYS(BundleCounts)
ORVELLA_BUNDLE_KNOWN_KEYS(BundleDerivatives)
ORVELLA_BUNDLE_KNOWN_KEYS(BundlePlaybackJSON)
ORVELLA_BUNDLE_KNOWN_KEYS(BundleDisplayJSON)
ORVELLA_BUNDLE_KNOWN_KEYS(BundleItem)
ORVELLA_BUNDLE_KNOWN_KEYS(BundleBrandingOverlayJson)
ORVELLA_BUNDLE_KNOWN_KEYS(BundleBrandingJson)
ORVELLA_BUNDLE_KNOWN_KEYS(BundleManifest)
#undef ORVELLA_BUNDLE_KNOWN_KEYS

BundleManifest BundleManifest::fromJSON(const json& object)
{
    // The field alone cannot show whether "items" was given: with "items": 5 the list is empty of
    // a value, yet itemsKeyPresent becomes true. A missing or null "items" leaves the flag unset
    // here.
    auto manifest = decodeRecord<BundleManifest>(object);
    if (object.is_object()) {
        const auto items = object.find("items");
        manifest.itemsKeyPresent = items != object.end() && !items->is_null();
    }
    return manifest;
}

// Adds up the counts that decodeRecord stored. Unknown members inside tiers, flow, per-screen
// entries, players and assets are not part of the sum.
std::int64_t BundleManifest::totalUnknownMemberCount() const
{
    std::int64_t total = unknownMemberCount;
    total += createdBy ? createdBy->unknownMemberCount : 0;
    total += counts ? counts->unknownMemberCount : 0;
    total += derivatives ? derivatives->unknownMemberCount : 0;
    total += playback ? playback->unknownMemberCount : 0;
    total += display ? display->unknownMemberCount : 0;
    if (branding) {
        total += branding->unknownMemberCount;
        total += branding->overlay ? branding->overlay->unknownMemberCount : 0;
    }
    if (items)
        for (const auto& item : *items)
            total += item.unknownMemberCount;
    return total;
}

BundleJSON BundleManifest::toJSON() const { return encodeRecord(*this); }

// Renders from indent 0 and ends the text with one newline.
std::string BundleManifest::jsonData() const
{
    std::string data;
    BundleJSON::renderInto(data, 0, toJSON());
    data.push_back('\n');
    return data;
}

// Gives the bytes one item takes in the manifest text, wherever it stands in the list: a rendered
// text of 120 bytes counts as 4 + 120 + 2 = 126.
std::size_t BundleManifest::itemTextBytes(const BundleItem& item)
{
    // An item sits two levels deep (the root object, then "items"): four spaces before it,
    // ",\n" after it.
    constexpr int itemIndent = 4;
    std::string text;
    BundleJSON::renderInto(text, itemIndent, encodeRecord(item));
    return std::size_t(itemIndent) + text.size() + 2;
}

} // namespace engine
