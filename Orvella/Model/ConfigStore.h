#pragma once

#include "Orvella/Model/ShellConfig.h"

#include <filesystem>

namespace orvella {

// Where the configuration lives; models take this so they can run without the file system.
class ConfigStoring {
public:
    virtual ~ConfigStoring() = default;
    virtual ShellConfig load() = 0;
    virtual void save(const ShellConfig& config) = 0;
};

// "config.json" in the storage folder. Never interrupts the user: a missing file gives the
// defaults, an unusable one the defaults and a log line, a failed write only a log line.
class JsonConfigStore final : public ConfigStoring {
public:
    static constexpr const char* fileName = "config.json";
    // A settings file is a few kilobytes; refusing huge ones keeps a damaged disk from stalling.
    static constexpr std::size_t maxFileBytes = 16 << 20;

    // "config.json" in the engine's storage folder (created).
    JsonConfigStore();
    explicit JsonConfigStore(std::filesystem::path url) : m_url(std::move(url)) {}

    const std::filesystem::path& url() const { return m_url; }
    ShellConfig load() override;
    void save(const ShellConfig& config) override;

private:
    std::filesystem::path m_url;
};

class InMemoryConfigStore final : public ConfigStoring {
public:
    explicit InMemoryConfigStore(ShellConfig config = ShellConfig::defaults()) : m_config(std::move(config)) {}
    ShellConfig load() override { return m_config; }
    void save(const ShellConfig& config) override
    {
        m_config = config;
        ++m_saveCount;
    }
    const ShellConfig& config() const { return m_config; }
    int saveCount() const { return m_saveCount; }

private:
    ShellConfig m_config;
    int m_saveCount = 0;
};

} // namespace orvella
