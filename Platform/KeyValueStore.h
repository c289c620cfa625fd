#pragma once

#include "Platform/Scheduler.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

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

// A JSON document on disk, read once and rewritten atomically once changes have come to rest:
// a burst of changes (a show setting up its screens) is one write, never sooner than a second
// after the last of them nor later than five after the first. The write itself runs on the
// process's lane of file writes, so the thread that asked never waits on the disk; reads answer
// from memory. What is on disk is always a whole document; what has not reached it yet is
// written when the program quits, when the computer announces a power-off and when the store
// goes. An unreadable document reads as empty; a failed write is logged, the values stay in
// memory and are written again with the next change, or at the end.
class JsonFileKeyValueStore final : public InMemoryKeyValueStore {
public:
    static constexpr Seconds quietBeforeWriting{1.0};
    static constexpr Seconds longestWait{5.0};

    // Timers run on the scheduler (absent: the process's current one), on its thread; changes
    // made on another thread are handed to the main thread to be timed.
    explicit JsonFileKeyValueStore(std::filesystem::path file, std::shared_ptr<Scheduler> scheduler = nullptr);
    ~JsonFileKeyValueStore() override;
    const std::filesystem::path& file() const { return m_file; }

    // Writes what changed now, if anything did, and waits until it is on disk with every write
    // asked before it; answers the write's error.
    std::error_code flush();
    // Every store of the process writes what it holds now, and every write the process's lane
    // still holds lands (a power-off was announced, the process ends outside the event loop).
    // Each write is as atomic as any other.
    static void flushAll();
    // The program quits: every store writes now, and each change from then on at once, since
    // no timer will run again. Main thread.
    static void flushAllAndWriteThrough();

protected:
    void changed(const nlohmann::json& values) override;

private:
    // With the values' lock held: the document as it stands goes to the lane, when anything is
    // unwritten; answers where the write's error will be once the lane has made it.
    std::shared_ptr<std::error_code> writeLocked();
    void arm();

    std::filesystem::path m_file;
    std::shared_ptr<Scheduler> m_scheduler;
    // Guarded by the values' lock.
    bool m_dirty = false;
    bool m_writeThrough = false;
    // Set by the lane when a write failed: the values are unwritten though no change came since.
    std::shared_ptr<std::atomic<bool>> m_failed = std::make_shared<std::atomic<bool>>(false);
    MonotonicTime m_firstChange{};
    MonotonicTime m_lastChange{};
    // The scheduler's thread only.
    std::unique_ptr<Timer> m_timer;
    // Lets a change handed to the main thread find the store gone.
    std::shared_ptr<JsonFileKeyValueStore*> m_self = std::make_shared<JsonFileKeyValueStore*>(this);
};

} // namespace platform
