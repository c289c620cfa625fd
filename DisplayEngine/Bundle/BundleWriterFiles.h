#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine::BundleWriter {

// The writer's own file operations on the destination. None makes a folder above the one it
// is given, so a stick unmounted or a folder removed during an export is an error here, never
// a new folder on the computer's own disk; every write, flush and close is checked.

// Makes folder/relative one level at a time; the folder itself must exist. Throws BundleWriteError.
std::filesystem::path makeFolderIn(const std::filesystem::path& folder, const std::string& relative);

// A new file holding exactly these bytes; an item already there is replaced. Throws BundleWriteError.
void writeNewFile(const std::filesystem::path& file, std::string_view bytes);

// Copies a file byte for byte, keeping its permission bits, replacing an item at the target;
// answers the bytes written. A source that cannot be read throws SourceReadError, a target
// that cannot be written BundleWriteError. `copied`, when given, hears each stretch of bytes
// written, on the copying thread.
using BytesCopied = std::function<void(std::int64_t)>;
std::int64_t copyFileChecked(const std::filesystem::path& source, const std::filesystem::path& target,
                             const BytesCopied& copied = {});

} // namespace engine::BundleWriter
