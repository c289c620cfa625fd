#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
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

// On a thread of its own: keep() now, and again whenever the program has loaded more since,
// each pass told to `passed`. For the rest of the process.
void keepFromNowOn(std::function<void(const Summary&)> passed);

} // namespace ResidentCode

} // namespace platform
