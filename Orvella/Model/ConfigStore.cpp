#include "Orvella/Model/ConfigStore.h"

#include "DisplayEngine/Core/JsonCoding.h"
#include "Orvella/Model/AppLog.h"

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

ShellConfig JsonConfigStore::load()
{
    const auto read = [](const std::string& text, ShellConfig& config, std::string& problem) {
        nlohmann::json document;
        try {
            document = nlohmann::json::parse(withOverflowingNumbersAsNull(text));
        } catch (const std::exception& error) {
            problem = error.what();
            return SettingsFile::Reading::nothing;
        }
        std::vector<std::string> problems;
        config = ShellConfig::fromJson(document, config, problems);
        if (problems.empty())
            return SettingsFile::Reading::whole;
        problem = problems.front();
        return document.is_object() ? SettingsFile::Reading::part : SettingsFile::Reading::nothing;
    };
    auto loaded = m_file.load(m_defaults, read);
    if (loaded.recovery != SettingsRecovery::none) {
        SettingsFile::log(loaded, "Config", "using defaults.");
        // Never left damaged or missing: a later load (the update row's) would give the defaults.
        save(loaded.value);
        if (m_recovery == SettingsRecovery::none)
            m_recovery = loaded.recovery;
    }
    return loaded.value;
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
    // The wall's heartbeat saves while the show paints: the disk is waited for on the lane.
    m_file.writeInTurn(text + "\n", [](const std::string& error) { AppLog::write("Config could not be saved: " + error); });
}

JsonConfigStore::~JsonConfigStore() { m_file.waitForWrites(); }

} // namespace orvella
