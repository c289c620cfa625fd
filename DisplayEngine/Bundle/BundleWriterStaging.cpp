#include "DisplayEngine/Bundle/BundleWriterStaging.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleWriteError.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <vector>

namespace engine::BundleWriter {
namespace fs = std::filesystem;

namespace {

constexpr int maxCopyDepth = 64;

bool existsWithoutFollowing(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool isRealFolder(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

std::int64_t copyTreeAt(const fs::path& source, const fs::path& destination, int depth)
{
    if (depth > maxCopyDepth)
        throw BundleWriteError("Folders nested too deeply to copy (" + source.string() + ")");
    std::error_code error;
    fs::create_directories(destination, error);
    throwIfFailed(error, destination);
    std::vector<std::string> names;
    for (fs::directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    throwIfFailed(error, source);
    std::sort(names.begin(), names.end());

    std::int64_t bytes = 0;
    for (const auto& name : names) {
        const fs::path from = source / name;
        const fs::path to = destination / name;
        if (fs::is_directory(from, error)) {
            bytes += copyTreeAt(from, to, depth + 1);
            continue;
        }
        if (existsWithoutFollowing(to)) {
            fs::remove_all(to, error);
            throwIfFailed(error, to);
        }
        // Links are copied as the files they name: FAT sticks hold no symbolic links.
        fs::copy_file(from, to, error);
        throwIfFailed(error, to);
        const auto size = fs::file_size(to, error);
        throwIfFailed(error, to);
        bytes += std::int64_t(size);
    }
    return bytes;
}

} // namespace

std::optional<std::string> folderNameProblem(const std::string& name)
{
    if (name.empty())
        return "The bundle folder name is empty.";
    if (name == "." || name == "..")
        return "The bundle folder name '" + name + "' is not a folder name.";
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return "The bundle folder name '" + name + "' must not contain '/' or a NUL character.";
    return std::nullopt;
}

fs::path makeStagingFolder(const fs::path& destination, const std::string& name)
{
    if (auto problem = folderNameProblem(name))
        throw BundleWriteError(*problem);
    std::error_code error;
    std::optional<fs::path> taken;
    for (int k = 1; k <= maxNameNumber && !taken; ++k) {
        const std::string suffix = std::string(BundleFormat::stagingSuffix);
        const fs::path candidate =
            destination / (k == 1 ? name + suffix : name + "." + std::to_string(k) + suffix);
        if (!existsWithoutFollowing(candidate)) {
            taken = candidate;
        } else if (isRealFolder(candidate) &&
                   existsWithoutFollowing(candidate / BundleFormat::stagingMarkerFileName)) {
            fs::remove_all(candidate, error);
            throwIfFailed(error, candidate);
            taken = candidate;
        }
    }
    if (!taken)
        throw BundleWriteError("No free staging folder name for '" + name + "'.");

    fs::create_directories(destination, error);
    throwIfFailed(error, destination);
    if (!fs::create_directory(*taken, error)) {
        throwIfFailed(error, *taken);
        throw BundleWriteError(describeFileError(std::make_error_code(std::errc::file_exists), *taken));
    }
    std::ofstream marker(*taken / BundleFormat::stagingMarkerFileName, std::ios::binary);
    if (!marker)
        throw BundleWriteError(describeFileError(std::make_error_code(std::errc::io_error),
                                                 *taken / BundleFormat::stagingMarkerFileName));
    return *taken;
}

void removeStaging(const fs::path& folder)
{
    if (!existsWithoutFollowing(folder))
        return;
    std::error_code error;
    fs::remove_all(folder, error);  // removes a link itself, never what it points to
    if (error) {
        static const platform::Logger log("BundleWriter");
        log.debug("Could not clean up " + folder.filename().string() + ": " + error.message());
    }
}

std::optional<std::string> finalFolderName(const fs::path& destination, const std::string& name)
{
    if (folderNameProblem(name))
        return std::nullopt;
    for (int k = 1; k <= maxNameNumber; ++k) {
        const std::string candidate = k == 1 ? name : name + " " + std::to_string(k);
        const fs::path path = destination / candidate;
        if (!existsWithoutFollowing(path) || isExistingBundle(path))
            return candidate;
    }
    return std::nullopt;
}

bool isExistingBundle(const fs::path& folder)
{
    if (!isRealFolder(folder))
        return false;
    std::string contents;
    if (platform::readFileBounded(folder / BundleFormat::manifestFileName, BundleFormat::maxManifestBytes, contents))
        return false;
    const auto json = nlohmann::json::parse(contents, nullptr, false);
    if (!json.is_object())
        return false;
    const auto format = json.find("format");
    return format != json.end() && format->is_string() && format->get<std::string>() == BundleFormat::formatIdentifier;
}

namespace {
// The bundle is complete on the stick by now; a folder that cannot be flushed is only noted.
void syncAfterMove(const fs::path& finalFolder)
{
    if (const auto error = platform::syncFolder(finalFolder.parent_path())) {
        static const platform::Logger log("BundleWriter");
        log.error("Could not flush the folder holding " + finalFolder.filename().string() + ": " + error.message());
    }
}
} // namespace

bool moveIntoPlace(const fs::path& staging, const fs::path& finalFolder)
{
    // The final name promises a whole bundle, so everything written reaches the stick first;
    // a stick pulled or a power cut after the move then finds every file the manifest names.
    throwIfFailed(platform::syncFileSystem(staging), staging);
    std::error_code error;
    if (!existsWithoutFollowing(finalFolder)) {
        fs::rename(staging, finalFolder, error);
        throwIfFailed(error, finalFolder);
        syncAfterMove(finalFolder);
        return false;
    }
    if (!isExistingBundle(finalFolder))
        throw BundleWriteError(describeFileError(std::make_error_code(std::errc::file_exists), finalFolder));

    // The earlier bundle steps aside until the new one is in place, so a failed move never
    // leaves the destination with neither.
    std::optional<fs::path> aside;
    for (int k = 1; k <= maxNameNumber && !aside; ++k) {
        const fs::path candidate = finalFolder.parent_path() /
            (finalFolder.filename().string() + ".replaced" + (k == 1 ? "" : "." + std::to_string(k)));
        if (!existsWithoutFollowing(candidate))
            aside = candidate;
    }
    if (!aside)
        throw BundleWriteError("No free name to set the earlier bundle '" + finalFolder.filename().string() +
                               "' aside.");
    fs::rename(finalFolder, *aside, error);
    throwIfFailed(error, finalFolder);
    fs::rename(staging, finalFolder, error);
    if (error) {
        std::error_code restoreError;
        fs::rename(*aside, finalFolder, restoreError);
        throwIfFailed(error, finalFolder);
    }
    syncAfterMove(finalFolder);
    removeStaging(*aside);
    return true;
}

std::int64_t copyTree(const fs::path& source, const fs::path& destination)
{
    return copyTreeAt(source, destination, 0);
}

std::int64_t itemByteSize(const fs::path& item)
{
    std::error_code error;
    const auto status = fs::symlink_status(item, error);
    if (error)
        return 0;
    if (status.type() != fs::file_type::directory) {
        const auto size = fs::file_size(item, error);
        return error ? 0 : std::int64_t(size);
    }
    std::int64_t total = 0;
    for (fs::recursive_directory_iterator entry(item, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code sizeError;
        if (entry->symlink_status(sizeError).type() == fs::file_type::regular) {
            const auto size = entry->file_size(sizeError);
            total += sizeError ? 0 : std::int64_t(size);
        }
    }
    return total;
}

} // namespace engine::BundleWriter
