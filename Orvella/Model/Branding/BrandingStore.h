#pragma once

#include "Orvella/Model/Branding/CustomerBranding.h"

#include <filesystem>

namespace orvella {

class BrandingStoring {
public:
    virtual ~BrandingStoring() = default;
    virtual CustomerBranding load() = 0;
    virtual void save(const CustomerBranding& branding) = 0;
};

// "branding.json" in the storage folder, beside the "branding" folder that holds the logo.
class JsonBrandingStore final : public BrandingStoring {
public:
    static constexpr const char* fileName = "branding.json";
    static constexpr std::size_t maxFileBytes = 16 << 20;

    JsonBrandingStore();
    explicit JsonBrandingStore(std::filesystem::path url) : m_url(std::move(url)) {}

    const std::filesystem::path& url() const { return m_url; }
    std::filesystem::path storageFolder() const { return m_url.parent_path(); }
    // A missing or unreadable file gives the defaults silently; one that is not a JSON object
    // the defaults and a log line.
    CustomerBranding load() override;
    // Writes the normalised value; a failure is logged and the previous file stays.
    void save(const CustomerBranding& branding) override;

private:
    std::filesystem::path m_url;
};

class InMemoryBrandingStore final : public BrandingStoring {
public:
    explicit InMemoryBrandingStore(CustomerBranding branding = {}) : m_branding(std::move(branding)) {}
    CustomerBranding load() override { return m_branding; }
    void save(const CustomerBranding& branding) override
    {
        m_branding = branding.normalized();
        ++m_saveCount;
    }
    const CustomerBranding& branding() const { return m_branding; }
    int saveCount() const { return m_saveCount; }

private:
    CustomerBranding m_branding;
    int m_saveCount = 0;
};

} // namespace orvella
