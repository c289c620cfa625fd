#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Typed user preferences, one document per program (and per named suite).
// Values keep their JSON type: a Bool stays a Bool, a number a number. Raw bytes
// ("data" values) are stored as {"$data": "<base64>"} so they cannot be mistaken for text.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual std::optional<nlohmann::json> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, nlohmann::json value) = 0;
    virtual void removeValue(const std::string& key) = 0;

    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::int64_t> integerValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<std::string> dataValue(const std::string& key) const;
    void setData(const std::string& key, const std::string& bytes);

    static nlohmann::json encodeData(const std::string& bytes);
    static std::optional<std::string> decodeData(const nlohmann::json& value);

    // The program's standard store, and a named suite beside it. Hosts and tests may
    // replace the standard store; suites are opened on demand from the same folder.
    static KeyValueStore& standard();
    static std::shared_ptr<KeyValueStore> standardShared();
    static void setStandard(std::shared_ptr<KeyValueStore> store);
    static std::shared_ptr<KeyValueStore> suite(const std::string& name);
    // Name of the folder under the config home that holds the program's stores.
    static void setProgramName(const std::string& name);
    static std::string programName();
};

// Values held in memory; the file-backed store adds saving after every change.
class InMemoryKeyValueStore : public KeyValueStore {
public:
    std::optional<nlohmann::json> value(const std::string& key) const override;
    void setValue(const std::string& key, nlohmann::json value) override;
    void removeValue(const std::string& key) override;
    nlohmann::json snapshot() const;

protected:
    // Called with the lock held after the values changed.
    virtual void changed(const nlohmann::json&) {}

    mutable std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object();
};

// A JSON document on disk, read once and rewritten atomically after every change.
// An unreadable document reads as empty; a failed write is logged and the values stay in memory.
class JsonFileKeyValueStore final : public InMemoryKeyValueStore {
public:
    explicit JsonFileKeyValueStore(std::filesystem::path file);
    const std::filesystem::path& file() const { return m_file; }

protected:
    void changed(const nlohmann::json& values) override;

private:
    std::filesystem::path m_file;
};

} // namespace platform
