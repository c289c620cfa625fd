#include "Orvella/Model/Branding/BrandingStore.h"

#include "DisplayEngine/Core/EngineStorage.h"
#include "Orvella/Model/AppLog.h"
#include "Platform/AtomicFile.h"

#include <nlohmann/json.hpp>

namespace orvella {

JsonBrandingStore::JsonBrandingStore() : m_url(engine::EngineStorage::applicationSupportURL({fileName})) {}

CustomerBranding JsonBrandingStore::load()
{
    std::string text;
    if (platform::readFileBounded(m_url, maxFileBytes, text))
        return {};
    try {
        return CustomerBranding::fromJson(nlohmann::json::parse(text));
    } catch (const std::exception& error) {
        AppLog::write(std::string("Branding could not be read (") + error.what() + "); using none.");
        return {};
    }
}

void JsonBrandingStore::save(const CustomerBranding& branding)
{
    if (const auto error = platform::writeFileAtomically(m_url, branding.toJson().dump(2) + "\n"))
        AppLog::write("Branding could not be saved: " + error.message());
}

} // namespace orvella
