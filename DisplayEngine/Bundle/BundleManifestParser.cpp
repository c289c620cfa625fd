#include "DisplayEngine/Bundle/BundleManifestParser.h"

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

// Builds the top level as a tree, except the elements of its "items" array, which are decoded
// into items as each one closes and then dropped.
class ManifestEvents {
public:
    explicit ManifestEvents(std::size_t textSize) : m_textSize(textSize) {}

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool value) { return scalar(json(value)); }
    bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
    bool number_float(json::number_float_t value, const std::string&) { return scalar(json(value)); }
    bool string(std::string& value) { return scalar(json(std::move(value))); }
    bool binary(json::binary_t&) { return true; }

    bool key(std::string& name)
    {
        if (m_streaming) {
            m_element.key(std::move(name));
        } else {
            if (m_top.depth() == 1)
                m_topKey = name;
            m_top.key(std::move(name));
        }
        return true;
    }

    bool start_object(std::size_t) { return open(json::object()); }

    bool start_array(std::size_t)
    {
        if (!m_streaming && m_top.depth() == 1 && m_topKey == "items" && m_topValue.is_object()) {
            if (!enter())
                return false;
            m_streaming = true;
            m_items.clear();
            // A written item takes several hundred bytes of text; growing the list from
            // nothing would move every item many times over.
            m_items.reserve(std::min<std::size_t>(m_textSize / 512, 1u << 20));
            return true;
        }
        return open(json::array());
    }

    bool end_object() { return close(); }

    bool end_array()
    {
        if (m_streaming && m_element.depth() == 0) {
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
    std::vector<BundleItem>& items() { return m_items; }

private:
    bool enter()
    {
        if (++m_depth > BundleManifestParser::maxDepth) {
            m_error = "nesting deeper than " + std::to_string(BundleManifestParser::maxDepth) + " levels";
            return false;
        }
        return true;
    }

    bool open(json container)
    {
        if (!enter())
            return false;
        if (m_streaming)
            m_element.open(std::move(container));
        else
            m_top.open(std::move(container));
        return true;
    }

    bool close()
    {
        --m_depth;
        if (!m_streaming) {
            m_top.close();
            return true;
        }
        m_element.close();
        if (m_element.depth() == 0)
            finishElement();
        return true;
    }

    bool scalar(json value)
    {
        if (!m_streaming)
            m_top.value(std::move(value));
        else if (m_element.depth() > 0)
            m_element.value(std::move(value));
        // A scalar element of "items" is skipped.
        return true;
    }

    void finishElement()
    {
        if (m_elementValue.is_object())
            m_items.push_back(BundleItem::fromJSON(m_elementValue));
        m_elementValue = nullptr;
    }

    std::size_t m_textSize;
    json m_topValue;
    TreeBuilder m_top{m_topValue};
    json m_elementValue;
    TreeBuilder m_element{m_elementValue};
    std::string m_topKey;
    std::vector<BundleItem> m_items;
    bool m_streaming = false;
    std::size_t m_depth = 0;
    std::optional<std::string> m_error;
};

} // namespace

BundleManifestParser::Result BundleManifestParser::parse(std::string_view text)
{
    ManifestEvents events(text.size());
    const bool parsed = json::sax_parse(text, &events);
    if (!parsed || events.error())
        return InvalidJSON{events.error().value_or("the text is not JSON")};
    json& top = events.topValue();
    if (!top.is_object())
        return NotAnObject{};
    auto manifest = BundleManifest::fromJSON(top);
    // An array under "items" is only ever the stand-in for the items decoded on the way.
    if (manifest.items)
        manifest.items = std::move(events.items());
    return manifest;
}

} // namespace engine
