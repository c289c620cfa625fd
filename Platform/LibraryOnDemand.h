#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Shared libraries opened at their first use instead of at the program's start: a program
// started from a slow stick reads them (and all they need) only when it needs them. The names
// are sonames, found as the program's own libraries are. Any thread; opened once.
class LibraryOnDemand {
public:
    explicit LibraryOnDemand(std::vector<std::string> sonames);
    // Why they cannot be used, or nothing once all are open.
    const std::optional<std::string>& missing() const;
    // The address of a function of the index-th library; null while missing.
    void* symbol(std::size_t library, const char* name) const;

private:
    void open() const;
    std::vector<std::string> m_sonames;
    mutable std::vector<void*> m_handles;
    mutable std::optional<std::string> m_missing;
    mutable bool m_opened = false;
};

} // namespace platform
