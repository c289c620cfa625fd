#pragma once

#include "support/TestSupport.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace model_testing {

// A small file system of its own, mounted for one test, that fills up, turns read-only or is
// unmounted as a stick does. Mounting needs root (CI runs as root); `problem()` says why it
// could not be mounted, for the test to skip with.
class ScratchStick {
public:
    explicit ScratchStick(std::int64_t bytes) : m_options("size=" + std::to_string(bytes) + ",mode=0755")
    {
        std::filesystem::create_directories(m_mountPoint);
        if (::mount("stick", m_mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, m_options.c_str()) != 0)
            m_problem = std::string("cannot mount a small file system here: ") + std::strerror(errno);
        else
            m_mounted = true;
    }
    ~ScratchStick()
    {
        if (m_mounted)
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
    ScratchStick(const ScratchStick&) = delete;
    ScratchStick& operator=(const ScratchStick&) = delete;

    const std::optional<std::string>& problem() const { return m_problem; }
    // The stick's root, as a desktop mounts it under the stick's name.
    const std::filesystem::path& root() const { return m_mountPoint; }

    std::int64_t freeBytes() const
    {
        struct statvfs status {};
        return ::statvfs(m_mountPoint.c_str(), &status) == 0 ? std::int64_t(status.f_bavail) * std::int64_t(status.f_frsize)
                                                             : 0;
    }

    // Another file copied onto the stick until only `left` bytes stay free.
    void fillLeaving(std::int64_t left)
    {
        const std::int64_t filler = std::max<std::int64_t>(0, freeBytes() - left);
        testing_support::writeFile(m_mountPoint / "holiday.mov", std::string(std::size_t(filler), 'h'));
    }

    // The stick turns read-only, as its lock or the kernel after an error turns it. A file open
    // for writing holds the change off for a moment; answers whether it took.
    bool turnReadOnly()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::mount(nullptr, m_mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       m_options.c_str()) != 0) {
            if (errno != EBUSY || std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Pulled from the computer while in use: the mount goes, files still open keep writing to
    // the stick out of reach, and the folder it was mounted on is the computer's again.
    void unmount()
    {
        if (m_mounted && ::umount2(m_mountPoint.c_str(), MNT_DETACH) == 0)
            m_mounted = false;
    }

private:
    testing_support::TempDir m_folder;
    std::filesystem::path m_mountPoint = m_folder.path() / "FAMILY";
    std::string m_options;
    std::optional<std::string> m_problem;
    bool m_mounted = false;
};

} // namespace model_testing
