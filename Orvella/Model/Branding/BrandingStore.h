#pragma once

#include "Orvella/Model/Branding/CustomerBranding.h"
#include "Orvella/Model/SettingsFile.h"

#include <filesystem>
#include <utility>

namespace orvella {

class BrandingStoring {
public:
    virtual ~BrandingStoring() = default;
    virtual CustomerBranding load() = 0;
    virtual void save(const CustomerBranding& branding) = 0;
    // What the loads so far had to recover from, told once: later calls answer none.
    virtual SettingsRecovery takeRecovery() { return SettingsRecovery::none; }
};

// "branding.json" in the storage folder, beside the "branding" folder that holds the logo, with
// its last good copy beside it. Saved as "config.json" is: on the process's lane of file
// writes, read back as saved meanwhile, waited for as the store goes.
class JsonBrandingStore final : public BrandingStoring {
public:
    static constexpr const char* fileName = "branding.json";
    static constexpr std::size_t maxFileBytes = 16 << 20;

    explicit JsonBrandingStore(std::filesystem::path url) : m_file(std::move(url), maxFileBytes) {}
    ~JsonBrandingStore() override;
    JsonBrandingStore(const JsonBrandingStore&) = delete;
    JsonBrandingStore& operator=(const JsonBrandingStore&) = delete;

    const std::filesystem::path& url() const { return m_file.file(); }
    std::filesystem::path storageFolder() const { return url().parent_path(); }
    // A missing file gives the defaults silently. A damaged one (unreadable, not a JSON object)
    // gives its last good copy, or without one the defaults, and a log line, and is set aside
    // and replaced by what was read.
    CustomerBranding load() override;
    // Writes the normalised value; a failure is logged and the previous file stays.
    void save(const CustomerBranding& branding) override;
    SettingsRecovery takeRecovery() override { return std::exchange(m_recovery, SettingsRecovery::none); }

private:
    SettingsFile m_file;
    SettingsRecovery m_recovery = SettingsRecovery::none;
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
