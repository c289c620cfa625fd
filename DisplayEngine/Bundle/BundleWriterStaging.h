#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace engine::BundleWriter {

inline constexpr int maxNameNumber = 999;

// Why a wanted bundle folder name cannot be used as one folder name in the destination
// (empty, ".", "..", or holding "/" or NUL); nothing when it can.
std::optional<std::string> folderNameProblem(const std::string& name);

// "<name>.partial", then "<name>.<k>.partial": the first that is free, or a marked leftover
// of an interrupted export (removed first). Created and marked. Throws BundleWriteError.
std::filesystem::path makeStagingFolder(const std::filesystem::path& destination, const std::string& name);

// Removes the folder (never following a symbolic link); a failure is only logged.
void removeStaging(const std::filesystem::path& folder);

// <name>, then "<name> <k>": the first that is free or holds an earlier bundle.
std::optional<std::string> finalFolderName(const std::filesystem::path& destination, const std::string& name);

// A real folder (not a link) whose "bundle.json" is a JSON object with "format" "orvella.bundle".
bool isExistingBundle(const std::filesystem::path& folder);

// Moves the finished staging folder to its final place. An earlier bundle there is first
// moved aside and removed only once the new one is in place; when the move fails, the
// earlier bundle is put back. Answers whether an earlier bundle was replaced. Throws.
bool moveIntoPlace(const std::filesystem::path& staging, const std::filesystem::path& finalFolder);

// Copies a folder's contents recursively (names in ascending order); the bytes copied.
std::int64_t copyTree(const std::filesystem::path& source, const std::filesystem::path& destination);

// The size of a file, or of everything inside a folder (links are not followed); 0 when unreadable.
std::int64_t itemByteSize(const std::filesystem::path& item);

} // namespace engine::BundleWriter
