#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

// While one lives, every fsync and syncfs this process makes is recorded with the path its
// descriptor names, and then made as usual. What a test needs to see at the moment of a sync
// (say, which names a folder held then) it looks at in `atSync`, on the syncing thread.
// One at a time.
class SyncRecorder {
public:
    enum class Kind { fsync, syncfs };
    struct Sync {
        Kind kind;
        std::filesystem::path path;
        bool operator==(const Sync&) const = default;
    };

    explicit SyncRecorder(std::function<void(const Sync&)> atSync = {});
    ~SyncRecorder();
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;

    std::vector<Sync> syncs() const;

    // Called by the process's fsync and syncfs.
    void record(Kind kind, int descriptor);

private:
    std::function<void(const Sync&)> m_atSync;
    std::vector<Sync> m_syncs;
};

// Asked before each fsync and syncfs of the process (for InjectedFileFaults): an error number
// fails the call with it, 0 answers success without syncing, nothing lets it through.
using SyncFault = std::optional<int> (*)(SyncRecorder::Kind kind, int descriptor);
void setSyncFault(SyncFault fault);

} // namespace testing_support
