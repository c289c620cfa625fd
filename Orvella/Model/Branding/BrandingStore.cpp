#include "Orvella/Model/Branding/BrandingStore.h"

#include "Orvella/Model/AppLog.h"

#include <nlohmann/json.hpp>

namespace orvella {

CustomerBranding JsonBrandingStore::load()
{
    // People edit this file: every key is read leniently, so only a file that is no JSON object
    // at all is damaged.
    const auto read = [](const std::string& text, CustomerBranding& branding, std::string& problem) {
        try {
            branding = CustomerBranding::fromJson(nlohmann::json::parse(text));
            return SettingsFile::Reading::whole;
        } catch (const std::exception& error) {
            problem = error.what();
            return SettingsFile::Reading::nothing;
        }
    };
    auto loaded = m_file.load(CustomerBranding{}, read);
    if (loaded.recovery != SettingsRecovery::none) {
        SettingsFile::log(loaded, "Branding", "using none.");
        save(loaded.value);
        if (m_recovery == SettingsRecovery::none)
            m_recovery = loaded.recovery;
    }
    return loaded.value;
}

void JsonBrandingStore::save(const CustomerBranding& branding)
{
    m_file.writeInTurn(branding.toJson().dump(2) + "\n",
                       [](const std::string& error) { AppLog::write("Branding could not be saved: " + error); });
}

JsonBrandingStore::~JsonBrandingStore() { m_file.waitForWrites(); }

} // namespace orvella
