#pragma once

#include <memory>
#include <string>

namespace platform {

// One running copy of a program per user: a lock on a file in the runtime folder, released by
// the system when the process ends, so a crash never leaves a stale lock behind.
class InstanceLock {
public:
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Nothing when another process holds the lock of that name.
    static std::unique_ptr<InstanceLock> acquire(const std::string& name);

private:
    explicit InstanceLock(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor;
};

} // namespace platform
