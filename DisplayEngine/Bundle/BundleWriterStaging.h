#pragma once

#include "DisplayEngine/Bundle/BundleWriterFiles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine::BundleWriter {

inline constexpr int maxNameNumber = 999;

// Why a wanted bundle folder name cannot be used as one folder name in the destination
// (empty, ".", "..", or holding "/" or NUL); nothing when it can.
std::optional<std::string> folderNameProblem(const std::string& name);

// "<name>.partial", then "<name>.<k>.partial": the first that is free, or a marked leftover
// of an interrupted export (removed first). Created and marked; the destination itself is
// never made. Throws BundleWriteError.
std::filesystem::path makeStagingFolder(const std::filesystem::path& destination, const std::string& name);

// Removes the folder (never following a symbolic link), its manifest and marker last; a
// failure is only logged. Answers whether nothing is left at its path.
bool removeStaging(const std::filesystem::path& folder);

// What an export of that name cut short left in the destination: staging folders that are
// marked, empty or already hold a whole bundle are removed, and an earlier bundle set aside by
// a replace goes back to its name when that is empty, is removed once a bundle holds that name
// and stays aside when anything else does.
void removeInterruptedLeftovers(const std::filesystem::path& destination, const std::string& name);

// <name>, then "<name> <k>": the first that is free or holds an earlier bundle.
std::optional<std::string> finalFolderName(const std::filesystem::path& destination, const std::string& name);

// A real folder (not a link) whose "bundle.json" is a JSON object with "format" "orvella.bundle".
bool isExistingBundle(const std::filesystem::path& folder);

// Moves the finished staging folder to its final place, then runs confirm, which throws when
// what stands there is not the bundle written. An earlier bundle there is first moved aside
// and removed only once the new one is in place and confirmed; when the move or the
// confirmation fails, the new bundle goes back to the staging name and the earlier bundle
// is put back. Answers whether an earlier bundle was replaced. Throws.
bool moveIntoPlace(const std::filesystem::path& staging, const std::filesystem::path& finalFolder,
                   const std::function<void()>& confirm = {});

// Copies a folder's contents recursively (names in ascending order); the bytes copied.
// `copied`, when given, hears each stretch of bytes written.
std::int64_t copyTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const BytesCopied& copied = {});

// The size of a file, or of everything inside a folder (links are not followed); 0 when unreadable.
std::int64_t itemByteSize(const std::filesystem::path& item);

} // namespace engine::BundleWriter
