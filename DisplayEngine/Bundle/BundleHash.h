#pragma once

#include "Platform/Hashing.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// SHA-256 as 64 lower-case hexadecimal digits, and the shape of item ids (a prefix of it).
namespace BundleHash {

inline constexpr std::size_t shortIdLength = 16;
inline constexpr std::size_t extendedIdLength = 32;

// Streams a regular file in 1 MiB chunks; nothing when it cannot be opened or read, or is
// not a regular file (a FIFO or device is never read).
std::optional<std::string> sha256File(const std::filesystem::path& file);
std::string sha256(std::string_view data);
std::string hex(const platform::Sha256Digest& digest);
std::string shortId(std::string_view hex);
std::string extendedId(std::string_view hex);
bool isValidItemId(std::optional<std::string_view> text);

} // namespace BundleHash

} // namespace engine
