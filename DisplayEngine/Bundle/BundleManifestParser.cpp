#include "DisplayEngine/Bundle/BundleManifestParser.h"

#include "DisplayEngine/Bundle/BundleManifestCoding.h"
#include "DisplayEngine/Bundle/BundleManifestFields.h"
#include "DisplayEngine/Bundle/BundleManifestScanner.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace engine {

using nlohmann::json;

namespace {

// Builds one JSON value from parser events; the containers being filled sit on a stack.
class TreeBuilder {
public:
    explicit TreeBuilder(json& target) : m_target(target) {}

    std::size_t depth() const { return m_open.size(); }

    void key(std::string name) { m_key = std::move(name); }

    void value(json value) { place(std::move(value)); }

    void open(json container) { m_open.push_back(place(std::move(container))); }

    void close() { m_open.pop_back(); }

private:
    json* place(json value)
    {
        if (m_open.empty()) {
            m_target = std::move(value);
            return &m_target;
        }
        json& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[m_key]; // a repeated name keeps its last value
        slot = std::move(value);
        return &slot;
    }

    json& m_target;
    std::vector<json*> m_open;
    std::string m_key;
};

// Decodes one element of "items" straight from parser events into a BundleItem, the way
// BundleItem::fromJSON reads the element's tree: a repeated name keeps its last value, a value
// of the wrong kind leaves its field absent, unknown names are counted once each.
class ItemDecoder {
public:
    bool idle() const { return m_level == Level::none && m_skipping == 0; }
    bool hasItem() const { return m_finished; }
    BundleItem takeItem()
    {
        m_finished = false;
        return std::move(m_item);
    }

    void start(bool isObject)
    {
        if (m_skipping > 0) {
            ++m_skipping;
            return;
        }
        switch (m_level) {
        case Level::none:
            if (!isObject) {
                m_skipping = 1; // an array element of "items" is skipped
                return;
            }
            m_item = BundleItem{};
            m_unknownNames.clear();
            m_level = Level::item;
            return;
        case Level::item:
            if (m_key == "assets" && isObject) {
                m_item.assets.emplace();
                m_level = Level::assets;
                return;
            }
            resetItemField();
            m_skipping = 1;
            return;
        case Level::assets:
            if (!isObject) {
                m_skipping = 1;
                return;
            }
            m_asset = BundleAsset{};
            m_level = Level::asset;
            return;
        case Level::asset:
            bundle_fields::visitField(m_asset, m_key, [](auto& field) { field.reset(); });
            m_skipping = 1;
            return;
        }
    }

    void end()
    {
        if (m_skipping > 0) {
            --m_skipping;
            return;
        }
        switch (m_level) {
        case Level::none:
            return;
        case Level::item:
            m_item.unknownMemberCount = static_cast<std::int64_t>(m_unknownNames.size());
            m_finished = true;
            m_level = Level::none;
            return;
        case Level::assets:
            m_level = Level::item;
            return;
        case Level::asset:
            (*m_item.assets)[m_assetKey] = std::move(m_asset);
            m_level = Level::assets;
            return;
        }
    }

    void key(std::string& name)
    {
        if (m_skipping > 0)
            return;
        if (m_level == Level::assets) {
            m_item.assets->erase(name); // a repeated key keeps only its last value
            m_assetKey.assign(name);
            return;
        }
        // Copied, not moved: the parser reuses its buffer for every token, and taking it would
        // make it grow a fresh one each time.
        m_key.assign(name);
        if (m_level == Level::item && !bundle_fields::visitField(m_item, m_key, [](auto&) {}) &&
            std::find(m_unknownNames.begin(), m_unknownNames.end(), m_key) == m_unknownNames.end())
            m_unknownNames.push_back(m_key);
    }

    // A number, Boolean or null.
    void scalar(const json& value)
    {
        assign([&](auto& field) { field = decodeScalar<typename std::decay_t<decltype(field)>::value_type>(value); });
    }

    void string(std::string& text)
    {
        assign([&](auto& field) {
            using T = typename std::decay_t<decltype(field)>::value_type;
            if constexpr (std::is_same_v<T, std::string>)
                field = text; // copied for the same reason as the keys
            else
                field.reset();
        });
    }

private:
    enum class Level { none, item, assets, asset };

    template <typename T>
    static std::optional<T> decodeScalar(const json& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return jsonBool(&value);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return jsonInteger(&value);
        else if constexpr (std::is_same_v<T, double>)
            return jsonDouble(&value);
        else
            return std::nullopt; // a text, a record or a map never comes from a number
    }

    template <typename Assign>
    void assign(Assign&& assignField)
    {
        if (m_skipping > 0)
            return;
        if (m_level == Level::item)
            bundle_fields::visitField(m_item, m_key, assignField);
        else if (m_level == Level::asset)
            bundle_fields::visitField(m_asset, m_key, assignField);
        // A scalar element of "items", or a scalar under "assets", is skipped.
    }

    void resetItemField()
    {
        bundle_fields::visitField(m_item, m_key, [](auto& field) { field.reset(); });
    }

    Level m_level = Level::none;
    std::size_t m_skipping = 0;
    bool m_finished = false;
    BundleItem m_item;
    BundleAsset m_asset;
    std::string m_key;
    std::string m_assetKey;
    std::vector<std::string> m_unknownNames;
};

// Builds the top level as a tree, except the elements of its "items" array, which are decoded
// one by one as the parser reaches them.
class ManifestEvents {
public:
    explicit ManifestEvents(BundleItemSink& items) : m_items(items) {}

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool value) { return scalar(json(value)); }
    bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
    bool number_float(json::number_float_t value, const std::string&) { return scalar(json(value)); }

    bool string(std::string& value)
    {
        if (m_streaming)
            m_element.string(value);
        else
            m_top.value(json(std::move(value)));
        return true;
    }
    bool binary(json::binary_t&) { return true; }

    bool key(std::string& name)
    {
        if (m_streaming) {
            m_element.key(name);
        } else {
            if (m_top.depth() == 1)
                m_topKey = name;
            m_top.key(std::move(name));
        }
        return true;
    }

    bool start_object(std::size_t) { return open(true); }

    bool start_array(std::size_t)
    {
        if (!m_streaming && m_top.depth() == 1 && m_topKey == "items" && m_topValue.is_object()) {
            if (!enter())
                return false;
            m_streaming = true;
            m_items.restart();
            return true;
        }
        return open(false);
    }

    bool end_object() { return close(); }

    bool end_array()
    {
        if (m_streaming && m_element.idle()) {
            --m_depth;
            m_streaming = false;
            m_top.value(json::array()); // stands for the streamed items
            return true;
        }
        return close();
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        m_error = error.what();
        return false;
    }

    const std::optional<std::string>& error() const { return m_error; }
    json& topValue() { return m_topValue; }

private:
    bool enter()
    {
        if (++m_depth > BundleManifestParser::maxDepth) {
            m_error = "nesting deeper than " + std::to_string(BundleManifestParser::maxDepth) + " levels";
            return false;
        }
        return true;
    }

    bool open(bool isObject)
    {
        if (!enter())
            return false;
        if (m_streaming)
            m_element.start(isObject);
        else
            m_top.open(isObject ? json::object() : json::array());
        return true;
    }

    bool close()
    {
        --m_depth;
        if (!m_streaming) {
            m_top.close();
            return true;
        }
        m_element.end();
        if (m_element.hasItem())
            m_items.take(m_element.takeItem());
        return true;
    }

    bool scalar(json value)
    {
        if (m_streaming)
            m_element.scalar(value);
        else
            m_top.value(std::move(value));
        return true;
    }

    BundleItemSink& m_items;
    json m_topValue;
    TreeBuilder m_top{m_topValue};
    ItemDecoder m_element;
    std::string m_topKey;
    bool m_streaming = false;
    std::size_t m_depth = 0;
    std::optional<std::string> m_error;
};

} // namespace

BundleManifestParser::Result BundleManifestParser::parse(std::string_view text)
{
    BundleItemList items(text.size());
    auto result = parse(text, items);
    if (auto* manifest = std::get_if<BundleManifest>(&result))
        items.moveInto(*manifest);
    return result;
}

BundleManifestParser::Result BundleManifestParser::parse(std::string_view text, BundleItemSink& sink)
{
    if (auto scanned = BundleManifestScanner::scan(text, maxDepth, sink))
        return std::move(*scanned);
    sink.restart(); // the scan may have handed over items before it gave up
    ManifestEvents events(sink);
    const bool parsed = json::sax_parse(text, &events);
    if (!parsed || events.error())
        return InvalidJSON{events.error().value_or("the text is not JSON")};
    json& top = events.topValue();
    if (!top.is_object())
        return NotAnObject{};
    // An array under "items" is only ever the empty stand-in for the items handed to the sink.
    return BundleManifest::fromJSON(top);
}

} // namespace engine
