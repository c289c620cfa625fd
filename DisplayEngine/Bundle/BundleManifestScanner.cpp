/*
 * Reads manifest text in one forward pass with a hand-written JSON reader and returns the
 * manifest, or nothing when the text has to go to the general parser instead. One Scanner owns the
 * cursor; the field and item readers share it by reference, and each callback must consume exactly
 * one value, because the member and element loops expect a comma or closing bracket next. An
 * "items" array is streamed to the sink element by element, while the other top-level members are
 * gathered in a tree that BundleManifest::fromJSON decodes at the end. A false from a reader
 * travels up through the callbacks and ends the scan, with the cursor and the sink left as they
 * stood.
 */
#include "DisplayEngine/Bundle/BundleManifestScanner.h"

#include "DisplayEngine/Bundle/BundleManifestCoding.h"
#include "DisplayEngine/Bundle/BundleManifestFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace engine::BundleManifestScanner {

using nlohmann::json;

namespace {

// Every reader below answers false when the text is not what the general parser would accept
// in the same way; the whole scan then gives up.
class Scanner {
public:
    // Keeps pointers into the text and copies nothing, so the text must outlive the scanner and
    // the views it returns.
    Scanner(std::string_view text, std::size_t maxDepth)
        : m_at(text.data()), m_end(text.data() + text.size()), m_maxDepth(maxDepth)
    {
    }

    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // Moves past white space but leaves the next character unread. The '\0' at the end of the text
    // matches no token, so callers need no separate end check.
    char peek()
    {
        skipSpace();
        return m_at == m_end ? '\0' : *m_at;
    }

    // Accepts leading white space through peek(), and leaves the token unread on a mismatch, which
    // lets callers probe for an optional ',' or '}'.
    bool take(char expected)
    {
        if (peek() != expected)
            return false;
        ++m_at;
        return true;
    }

    const char* position() const { return m_at; }

    // A string's text: a view into the manifest when it holds no escape, else into `scratch`
    // (valid until the next string read into the same scratch).
    bool string(std::string_view& text, std::string& scratch)
    {
        if (!take('"'))
            return false;
        const char* start = m_at;
        for (;;) {
            // Passes over a run of plain ASCII in one go; the checks below look just at the byte
            // that stopped it.
            const char* run = m_at;
            while (run != m_end && plain(static_cast<unsigned char>(*run)))
                ++run;
            m_at = run;
            if (m_at == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                text = std::string_view(start, static_cast<std::size_t>(m_at - start));
                ++m_at;
                return true;
            }
            if (c == '\\') {
                // Copies the text before the backslash and leaves the cursor on the backslash,
                // which is where escapedRest() expects to begin.
                scratch.assign(start, m_at);
                return escapedRest(text, scratch);
            }
            // Control characters must be escaped in JSON. What remains is a byte of 0x80 or above,
            // and multibyte() moves the cursor past the whole sequence, so the loop goes on after
            // it.
            if (c < 0x20 || !multibyte())
                return false;
        }
    }

    // One value of any kind, checked and passed over. `depth` counts the containers around it.
    bool skipValue(std::size_t depth)
    {
        const char c = peek();
        if (c == '{' || c == '[')
            return skipContainer(depth);
        if (c == '"') {
            // The text is dropped, but reading it still checks its escapes and UTF-8.
            std::string_view ignored;
            return string(ignored, m_skipScratch);
        }
        json ignored;
        return scalar(ignored);
    }

    // A number, true, false or null, as the general parser makes it.
    bool scalar(json& value)
    {
        const char c = peek();
        if (c == 't')
            return word("true", value, json(true));
        if (c == 'f')
            return word("false", value, json(false));
        if (c == 'n')
            return word("null", value, json(nullptr));
        return number(value);
    }

    // Walks the members of the object at the current position; `member(key)` reads each value.
    template <typename Member>
    bool members(Member&& member)
    {
        // The key handed to `member` may be a view into m_keyScratch, which nested objects share.
        // A callback that needs the key after reading a nested object must copy it first.
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        // A trailing comma fails here: after ',' another key has to follow, and '}' does not open
        // a string.
        do {
            std::string_view key;
            if (!string(key, m_keyScratch) || !take(':'))
                return false;
            if (!member(key))
                return false;
        } while (take(','));
        return take('}');
    }

    // Walks the array at the current position; `element()` must read one whole value. In "[1,]" it
    // is called once more at ']', where no value can start, so the array is refused.
    template <typename Element>
    bool elements(Element&& element)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (take(','));
        return take(']');
    }

    // `depth` includes the container about to be entered: with a limit of 512, the 512th level is
    // read and the 513th refused, the same bound ManifestEvents::enter applies.
    bool deeperThanAllowed(std::size_t depth) const { return depth > m_maxDepth; }

private:
    static bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    // A well-formed UTF-8 sequence of two to four bytes at the current position.
    bool multibyte()
    {
        // Yields 0 past the end of the text. No continuation range contains 0, so a sequence cut
        // off by the end fails without reading beyond it.
        const auto byte = [&](std::ptrdiff_t offset) {
            return m_end - m_at > offset ? static_cast<unsigned char>(m_at[offset]) : 0;
        };
        const auto within = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
        const unsigned char lead = byte(0);
        std::ptrdiff_t length = 0;
        // The narrower second-byte ranges follow from UTF-8 itself: after E0 and F0 they exclude
        // overlong forms, after ED the surrogates, and after F4 code points above U+10FFFF. Leads
        // such as C0 or F5 match no branch and keep length 0.
        if (within(lead, 0xC2, 0xDF))
            length = within(byte(1), 0x80, 0xBF) ? 2 : 0;
        else if (lead == 0xE0)
            length = within(byte(1), 0xA0, 0xBF) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
        else if (within(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF)
            length = within(byte(1), 0x80, 0xBF) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
        else if (lead == 0xED)
            length = within(byte(1), 0x80, 0x9F) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
        else if (lead == 0xF0)
            length = within(byte(1), 0x90, 0xBF) && within(byte(2), 0x80, 0xBF) && within(byte(3), 0x80, 0xBF) ? 4 : 0;
        else if (within(lead, 0xF1, 0xF3))
            length = within(byte(1), 0x80, 0xBF) && within(byte(2), 0x80, 0xBF) && within(byte(3), 0x80, 0xBF) ? 4 : 0;
        else if (lead == 0xF4)
            length = within(byte(1), 0x80, 0x8F) && within(byte(2), 0x80, 0xBF) && within(byte(3), 0x80, 0xBF) ? 4 : 0;
        m_at += length;
        return length > 0;
    }

    // Reads exactly four hex digits, shifting the earlier ones up by four bits each time: "00e9"
    // gives 0xE9. The cursor may stop midway on a bad digit, which does no harm since a failure
    // ends the scan.
    bool hex4(unsigned& code)
    {
        if (m_end - m_at < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Expects a code point that is no surrogate, which escapedRest() ensures. For example, 0xE9
    // becomes C3 A9 and 0x1F600 becomes F0 9F 98 80.
    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // The rest of a string from its first backslash on, decoded into `out`.
    bool escapedRest(std::string_view& text, std::string& out)
    {
        while (m_at != m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                // The view is taken after the last append, since an earlier one could be left
                // dangling when the buffer grows.
                text = out;
                return true;
            }
            if (c == '\\') {
                // A backslash as the last byte has no escape letter after it, so the end is
                // checked before reading one.
                if (++m_at == m_end)
                    return false;
                const char kind = *m_at++;
                switch (kind) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code))
                        return false;
                    if (code >= 0xDC00 && code <= 0xDFFF)
                        return false; // a low surrogate without its high one
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low = 0;
                        if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                            return false;
                        m_at += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        // Each surrogate carries ten bits. For D83D DE00, 0x3D << 10 is 0xF400 and
                        // the low part is 0x200, so the sum is 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, code);
                    break;
                }
                default: return false;
                }
                continue;
            }
            if (c < 0x20)
                return false;
            // One ASCII byte or one whole multibyte sequence is copied per turn; multibyte()
            // advances the cursor itself, so the range from `start` covers it.
            const char* start = m_at;
            if (c < 0x80)
                ++m_at;
            else if (!multibyte())
                return false;
            out.append(start, m_at);
        }
        return false;
    }

    // Compares just the letters of the word. In "truex" the "true" is taken, and the caller then
    // fails on the 'x', which is neither a comma nor a closing bracket.
    bool word(std::string_view spelling, json& value, json made)
    {
        if (static_cast<std::size_t>(m_end - m_at) < spelling.size() ||
            std::memcmp(m_at, spelling.data(), spelling.size()) != 0)
            return false;
        m_at += spelling.size();
        value = std::move(made);
        return true;
    }

    // The general parser's grammar and types: a whole number is signed when negative and
    // unsigned otherwise, anything else a double. A whole number past 64 bits, or a double that
    // does not round to a finite normal value, is left to the general parser.
    bool number(json& value)
    {
        // `at` runs ahead to find where the number ends by JSON's grammar; the conversion below
        // must then stop at that same place.
        const char* start = m_at;
        const char* at = m_at;
        const auto digits = [&] {
            const char* first = at;
            while (at != m_end && *at >= '0' && *at <= '9')
                ++at;
            return at != first;
        };
        if (at != m_end && *at == '-')
            ++at;
        if (at == m_end)
            return false;
        // A leading zero stands alone: "012" is read as 0, and the '1' left behind makes the
        // caller fail.
        if (*at == '0')
            ++at;
        else if (!digits())
            return false;
        bool whole = true;
        if (at != m_end && *at == '.') {
            ++at;
            whole = false;
            if (!digits())
                return false;
        }
        if (at != m_end && (*at == 'e' || *at == 'E')) {
            ++at;
            whole = false;
            if (at != m_end && (*at == '+' || *at == '-'))
                ++at;
            if (!digits())
                return false;
        }
        m_at = at;
        if (whole) {
            if (*start == '-') {
                std::int64_t number = 0;
                const auto [end, error] = std::from_chars(start, at, number);
                if (error == std::errc() && end == at) {
                    value = json(number);
                    return true;
                }
            } else {
                std::uint64_t number = 0;
                const auto [end, error] = std::from_chars(start, at, number);
                if (error == std::errc() && end == at) {
                    value = json(number);
                    return true;
                }
            }
            // Reached when the value does not fit: 18446744073709551616 is one more than an
            // unsigned 64-bit integer holds, so the whole scan gives up rather than rounding it.
            return false;
        }
        double number = 0;
        const auto [end, error] = std::from_chars(start, at, number);
        if (error != std::errc() || end != at)
            return false;
        value = json(number);
        return true;
    }

    // Recurses through skipValue() for each nested container, so the depth check also bounds the
    // use of the call stack.
    bool skipContainer(std::size_t depth)
    {
        if (deeperThanAllowed(depth + 1))
            return false;
        if (peek() == '{')
            return members([&](std::string_view) { return skipValue(depth + 1); });
        return elements([&] { return skipValue(depth + 1); });
    }

    const char* m_at;
    const char* m_end;
    std::size_t m_maxDepth;
    std::string m_keyScratch;
    // Kept apart from m_keyScratch so that skipping a string value does not overwrite the key
    // being handled.
    std::string m_skipScratch;
};

// Assigns one member's value to a record's field the way the general decoder does: a value of
// the wrong kind leaves the field absent. Containers never fill a field here.
class FieldReader {
public:
    explicit FieldReader(Scanner& scanner) : m_scanner(scanner) {}

    // Consumes the value even when `key` names no field. A wrong kind resets the field instead of
    // leaving it alone, so that a repeated name does not keep its earlier value.
    template <typename Record>
    bool read(Record& record, std::string_view key, std::size_t depth)
    {
        const char c = m_scanner.peek();
        if (c == '{' || c == '[') {
            // The field is reset before the skip, because keys inside the container may overwrite
            // the buffer `key` points into.
            bundle_fields::visitField(record, key, [](auto& field) { field.reset(); });
            return m_scanner.skipValue(depth);
        }
        if (c == '"') {
            std::string_view text;
            if (!m_scanner.string(text, m_valueScratch))
                return false;
            bundle_fields::visitField(record, key, [&](auto& field) {
                using T = typename std::decay_t<decltype(field)>::value_type;
                if constexpr (std::is_same_v<T, std::string>)
                    field.emplace(text);
                else
                    field.reset();
            });
            return true;
        }
        json value;
        if (!m_scanner.scalar(value))
            return false;
        bundle_fields::visitField(record, key, [&](auto& field) {
            using T = typename std::decay_t<decltype(field)>::value_type;
            if constexpr (std::is_same_v<T, bool>)
                field = jsonBool(&value);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                field = jsonInteger(&value);
            else if constexpr (std::is_same_v<T, double>)
                field = jsonDouble(&value);
            else
                field.reset();
        });
        return true;
    }

private:
    Scanner& m_scanner;
    // A separate buffer from the scanner's key buffer: `key` is still needed to find the field
    // after the string value has been read.
    std::string m_valueScratch;
};

// Decodes the elements of "items" one at a time and hands each to the sink once its closing brace
// is read. Levels count from the top object: 1 for it, 2 for the array, 3 for an item, 4 for its
// "assets" and 5 for one asset.
class ItemsReader {
public:
    explicit ItemsReader(Scanner& scanner) : m_scanner(scanner), m_fields(scanner) {}

    // The "items" array, one level below the top object.
    bool read(BundleItemSink& items)
    {
        constexpr std::size_t depth = 2;
        if (m_scanner.deeperThanAllowed(depth))
            return false;
        return m_scanner.elements([&] {
            if (m_scanner.peek() != '{')
                return m_scanner.skipValue(depth); // an element that is not an object is skipped
            BundleItem item;
            if (!readItem(item, depth + 1))
                return false;
            items.take(std::move(item));
            return true;
        });
    }

private:
    bool readItem(BundleItem& item, std::size_t depth)
    {
        if (m_scanner.deeperThanAllowed(depth))
            return false;
        m_unknownNames.clear();
        const bool read = m_scanner.members([&](std::string_view key) {
            // Names are noted before the value is read, while `key` is still intact. With two
            // unknown names, x and y, the members x, x, y count as 2.
            if (!bundle_fields::visitField(item, key, [](auto&) {}) &&
                std::find(m_unknownNames.begin(), m_unknownNames.end(), key) == m_unknownNames.end())
                m_unknownNames.emplace_back(key);
            if (key == "assets" && m_scanner.peek() == '{') {
                // Starts from an empty map, so a repeated "assets" object replaces the earlier one
                // instead of merging with it. An "assets" of another kind goes to the field reader
                // below, which clears the field.
                item.assets.emplace();
                return readAssets(*item.assets, depth + 1);
            }
            return m_fields.read(item, key, depth);
        });
        item.unknownMemberCount = static_cast<std::int64_t>(m_unknownNames.size());
        return read;
    }

    bool readAssets(std::map<std::string, BundleAsset>& assets, std::size_t depth)
    {
        if (m_scanner.deeperThanAllowed(depth))
            return false;
        return m_scanner.members([&](std::string_view key) {
            // Copied because reading the asset's own members may overwrite the buffer behind
            // `key`.
            std::string name(key);
            assets.erase(name); // a repeated key keeps only its last value
            // With the entry already erased, a value that is no object leaves the name out of the
            // map, even if an earlier object had filled it.
            if (m_scanner.peek() != '{')
                return m_scanner.skipValue(depth);
            BundleAsset asset;
            if (m_scanner.deeperThanAllowed(depth + 1) ||
                !m_scanner.members([&](std::string_view field) { return m_fields.read(asset, field, depth + 1); }))
                return false;
            assets.insert_or_assign(std::move(name), std::move(asset));
            return true;
        });
    }

    Scanner& m_scanner;
    FieldReader m_fields;
    std::vector<std::string> m_unknownNames;
};

} // namespace

// Collects the items in a list of its own and moves them into the manifest only after the whole
// text was accepted.
std::optional<BundleManifest> scan(std::string_view text, std::size_t maxDepth)
{
    BundleItemList items(text.size());
    auto manifest = scan(text, maxDepth, items);
    if (manifest)
        items.moveInto(*manifest);
    return manifest;
}

// Nothing is undone on failure: the sink may already have received items when this returns
// nullopt, so a caller that reads the text again must restart the sink first, as
// BundleManifestParser::parse does.
std::optional<BundleManifest> scan(std::string_view text, std::size_t maxDepth, BundleItemSink& sink)
{
    // A byte order mark is skipped by the general parser; such a rare file takes that path.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    Scanner scanner(text, maxDepth);
    // Empty text, or a top level that is not an object, is left to the general parser, which tells
    // the two cases apart.
    if (scanner.peek() != '{' || scanner.deeperThanAllowed(1))
        return std::nullopt;

    // Made an object at once, since a default json is null and an empty "{}" must still reach
    // fromJSON as an object.
    json top = json::object();
    ItemsReader itemsReader(scanner);
    const bool read = scanner.members([&](std::string_view key) {
        if (key == "items" && scanner.peek() == '[') {
            // A second "items" array restarts the sink, so that the last one counts, as for other
            // repeated names.
            sink.restart();
            top[std::string(key)] = json::array(); // stands for the items handed to the sink
            return itemsReader.read(sink);
        }
        // The other members are small: checked here, then built by the general parser.
        std::string name(key);
        // skipValue() finds where the value ends and limits its nesting; the general parser then
        // gets exactly that range. `name` is a copy because the skip may overwrite the key's
        // buffer.
        const char* start = scanner.position();
        if (!scanner.skipValue(1))
            return false;
        auto value = json::parse(start, scanner.position(), nullptr, false);
        if (value.is_discarded())
            return false;
        top[name] = std::move(value);
        return true;
    });
    // Anything but white space after the closing brace means the text is not one JSON value, so
    // the result is dropped.
    if (!read || !scanner.atEnd())
        return std::nullopt;
    return BundleManifest::fromJSON(top);
}

} // namespace engine::BundleManifestScanner
