#pragma once

#include "Orvella/Model/SettingsFile.h"
#include "Orvella/Model/ShellConfig.h"

#include <filesystem>
#include <utility>

namespace orvella {

// Where the configuration lives; models take this so they can run without the file system.
class ConfigStoring {
public:
    virtual ~ConfigStoring() = default;
    virtual ShellConfig load() = 0;
    virtual void save(const ShellConfig& config) = 0;
    // What the loads so far had to recover from, told once: later calls answer none.
    virtual SettingsRecovery takeRecovery() { return SettingsRecovery::none; }
};

// "config.json" in the storage folder, with its last good copy beside it. Never interrupts the
// user: a missing file gives the defaults; a damaged one (unreadable, cut short, a member that
// fails) gives every member it still holds, the rest from the last good copy or the defaults,
// a log line, and is set aside and replaced by what was read; a failed write only a log line.
// A save returns before the disk has it (the process's lane of file writes writes it, in the
// order saved); a load meanwhile reads what was saved, and the store waits for it as it goes.
class JsonConfigStore final : public ConfigStoring {
public:
    static constexpr const char* fileName = "config.json";
    // A settings file is a few kilobytes; refusing huge ones keeps a damaged disk from stalling.
    static constexpr std::size_t maxFileBytes = 16 << 20;

    explicit JsonConfigStore(std::filesystem::path url, ShellConfig defaults = ShellConfig::defaults(BrandProfile{}))
        : m_file(std::move(url), maxFileBytes), m_defaults(std::move(defaults))
    {
    }
    ~JsonConfigStore() override;
    JsonConfigStore(const JsonConfigStore&) = delete;
    JsonConfigStore& operator=(const JsonConfigStore&) = delete;

    const std::filesystem::path& url() const { return m_file.file(); }
    ShellConfig load() override;
    void save(const ShellConfig& config) override;
    SettingsRecovery takeRecovery() override { return std::exchange(m_recovery, SettingsRecovery::none); }

private:
    SettingsFile m_file;
    ShellConfig m_defaults;
    SettingsRecovery m_recovery = SettingsRecovery::none;
};

class InMemoryConfigStore final : public ConfigStoring {
public:
    explicit InMemoryConfigStore(ShellConfig config = ShellConfig::defaults(BrandProfile{})) : m_config(std::move(config)) {}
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
