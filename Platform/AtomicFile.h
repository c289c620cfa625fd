#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

enum class MissingFolder { create, fail };

// Writes through a temporary file in the same folder, flushed to disk, then renamed over
// the target, and the folder flushed after the rename, so a crash or a power cut leaves either
// the old or the new contents. Creates the folder unless told to fail where it is missing (a
// folder on a stick that went away must not come back on the computer's own disk).
std::error_code writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                    MissingFolder missing = MissingFolder::create);

// Flushes a folder's entries to disk, so names just made, renamed or removed in it survive a
// power cut. A file system that cannot flush a folder (it answers EINVAL) counts as done.
std::error_code syncFolder(const std::filesystem::path& folder);

// Flushes everything written to the file system that holds the path (a stick, say) before a
// step that must only be seen once that data is on it.
std::error_code syncFileSystem(const std::filesystem::path& path);

// Removes the temporary files that writes into this folder left when their process was killed
// before the rename. Only for a folder whose writers are all this process; answers how many went.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder);

// Reads a whole regular file of at most maxBytes; anything else is an error.
std::error_code readFileBounded(const std::filesystem::path& file, std::size_t maxBytes, std::string& out);

// Reads at most the first maxBytes of a regular file. A FIFO or device named like a photo is
// refused instead of blocking the caller.
std::error_code readFilePrefix(const std::filesystem::path& file, std::size_t maxBytes, std::string& out);

} // namespace platform
