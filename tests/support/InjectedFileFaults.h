#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// While one lives, the process's write, fsync, syncfs, rename and remove calls on the paths a fault
// names fail with that fault's error, as a stick that reports errors does, or, with error 0,
// answer success without doing anything, as a driver that drops a rename does; a fault with a
// stall only holds the call that long and lets it through, as a slow stick does. Other calls
// go through as usual. One at a time.
class InjectedFileFaults {
public:
    enum class Call { write, fsync, syncfs, rename, remove };  // remove: remove, unlink and unlinkat
    struct Fault {
        Call call;
        std::function<bool(const std::string& path)> matches;  // for rename: the new name
        int error = 5;     // EIO
        int times = 1;     // failures before the calls go through again; -1 for every one
        std::chrono::milliseconds stall{0};
    };

    explicit InjectedFileFaults(std::vector<Fault> faults);
    ~InjectedFileFaults();
    InjectedFileFaults(const InjectedFileFaults&) = delete;
    InjectedFileFaults& operator=(const InjectedFileFaults&) = delete;

    // How many calls failed or were dropped so far.
    int injected() const;

    // Called by the process's own definitions: the fault for this call, if any.
    const Fault* take(Call call, const std::string& path);

private:
    std::vector<Fault> m_faults;
    std::vector<int> m_used;
    int m_injected = 0;
};

} // namespace testing_support
