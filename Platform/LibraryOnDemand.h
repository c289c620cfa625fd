#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Shared libraries opened at their first use instead of at the program's start: a program
// started from a slow stick reads them (and all they need) only when it needs them. The names
// are sonames, found as the program's own libraries are, or only in the folder set for them.
// Any thread; opened once. Opening may wait on a slow stick: the main thread never asks.
class LibraryOnDemand {
public:
    // A program that carries its libraries names their folder before the first open: each is
    // then read by its full path there, with what it needs from there, and never looked for
    // elsewhere, so a library of the computer is never loaded in place of one that cannot be
    // read. They are loaded from copies in memory, so that the loader, whose lock every thread
    // needs now and then, never waits on the folder's stick.
    static void setFolder(std::optional<std::filesystem::path> folder);

    explicit LibraryOnDemand(std::vector<std::string> sonames);
    // Why they cannot be used, or nothing once all are open. One that could not be read is
    // read again at the next asking.
    std::optional<std::string> missing() const;
    // The address of a function of the index-th library; null while missing.
    void* symbol(std::size_t library, const char* name) const;
    // The same as a pointer of the function's own type, such as decltype(&name).
    template <typename Function>
    Function function(std::size_t library, const char* name) const
    {
        return reinterpret_cast<Function>(symbol(library, name));
    }

private:
    void open() const;
    std::vector<std::string> m_sonames;
    mutable std::vector<void*> m_handles;
    mutable std::optional<std::string> m_missing;
    mutable bool m_opened = false;
};

} // namespace platform
