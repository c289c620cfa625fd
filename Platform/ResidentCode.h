#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace platform {

// A program started from a stick has its code and read-only data mapped from the stick: the
// kernel reads each page at its first touch, so once the stick is pulled the next new page
// ends the process (SIGBUS). These copy every page that the loaded program and libraries map
// from one file system into the process's own memory, so that the stick may go. The copy
// reads the stick: never call keep() on the main thread.
namespace ResidentCode {

struct Summary {
    std::size_t mappings = 0; // mappings now held in the process's own memory
    std::size_t bytes = 0;
    bool complete = true; // false: some page could not be read (the stick went first)
};

// The file system holding this folder is the one to copy from; none stops following.
void follow(const std::optional<std::filesystem::path>& folder);
bool isFollowing();

// Copies what is loaded now from the followed file system; nothing when none is followed.
// Libraries loaded later need another call (LibraryOnDemand makes it). Any thread but the
// main one; one call at a time, a second waits.
Summary keep();

} // namespace ResidentCode

} // namespace platform
