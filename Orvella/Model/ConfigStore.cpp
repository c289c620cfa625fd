#include "Orvella/Model/ConfigStore.h"

#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/JsonCoding.h"
#include "Orvella/Model/AppLog.h"
#include "Platform/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace orvella {

namespace {
// JSON numbers always have a point; strtod alone would read "1.5e999" as 1 under LANG=de_DE.
locale_t cNumbers()
{
    static const locale_t locale = ::newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

// JSON text can hold numbers too large for a double (1e999). The parser refuses those, which
// would throw the whole file away; they become null instead, so only that key takes its default.
std::string withOverflowingNumbersAsNull(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    bool inString = false;
    for (std::size_t index = 0; index < text.size();) {
        const char c = text[index];
        if (inString) {
            result += c;
            if (c == '\\' && index + 1 < text.size())
                result += text[++index];
            else if (c == '"')
                inString = false;
            ++index;
            continue;
        }
        if (c == '"') {
            inString = true;
            result += c;
            ++index;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const auto end = text.find_first_not_of("+-.0123456789eE", index);
            const auto token = text.substr(index, end == std::string::npos ? std::string::npos : end - index);
            result += std::isfinite(::strtod_l(token.c_str(), nullptr, cNumbers())) ? token : "null";
            index += token.size();
            continue;
        }
        result += c;
        ++index;
    }
    return result;
}
} // namespace

JsonConfigStore::JsonConfigStore() : m_url(engine::EngineStorage::applicationSupportURL({fileName})) {}

ShellConfig JsonConfigStore::load()
{
    std::string text;
    if (platform::readFileBounded(m_url, maxFileBytes, text))
        return ShellConfig::defaults();
    try {
        return ShellConfig::fromJson(nlohmann::json::parse(withOverflowingNumbersAsNull(text)));
    } catch (const std::exception& error) {
        AppLog::write(std::string("Config could not be read (") + error.what() + "); using defaults.");
        return ShellConfig::defaults();
    }
}

void JsonConfigStore::save(const ShellConfig& config)
{
    std::string text;
    try {
        text = config.toJson().dump(2);
    } catch (const std::exception& error) {
        AppLog::write(std::string("Config could not be saved: ") + error.what());
        return;
    }
    if (const auto error = platform::writeFileAtomically(m_url, text + "\n"))
        AppLog::write("Config could not be saved: " + error.message());
}

} // namespace orvella
