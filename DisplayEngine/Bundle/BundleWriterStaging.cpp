#include "DisplayEngine/Bundle/BundleWriterStaging.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleWriteError.h"
#include "DisplayEngine/Bundle/BundleWriterFiles.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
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

bool isNumber(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t copyTreeAt(const fs::path& source, const fs::path& destination, int depth, const BytesCopied& copied)
{
    if (depth > maxCopyDepth)
        throw BundleWriteError("Folders nested too deeply to copy (" + source.string() + ")");
    // Only the folder itself is made: one whose parent went away is an error, not a new path.
    makeFolderIn(destination.parent_path(), destination.filename().string());
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    if (error)
        throw BundleWriteError(describeFileError(error, source));
    std::sort(names.begin(), names.end());

    std::int64_t bytes = 0;
    for (const auto& name : names) {
        const fs::path from = source / name;
        const fs::path to = destination / name;
        if (fs::is_directory(from, error)) {
            bytes += copyTreeAt(from, to, depth + 1, copied);
            continue;
        }
        // Links are copied as the files they name: FAT sticks hold no symbolic links.
        bytes += copyFileChecked(from, to, copied);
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

    // The destination is never made: a missing one is a stick unmounted or a folder removed.
    if (::mkdir(taken->c_str(), 0755) != 0)
        throwIfFailed({errno, std::generic_category()}, *taken);
    writeNewFile(*taken / BundleFormat::stagingMarkerFileName, {});
    return *taken;
}

bool removeStaging(const fs::path& folder)
{
    if (!existsWithoutFollowing(folder))
        return true;
    std::error_code error;
    if (isRealFolder(folder)) {
        // What tells the next export that the folder is ours, its manifest and then its marker,
        // goes last, so that a removal cut short still leaves it to be removed then.
        std::vector<fs::path> entries;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
            if (const auto name = entry->path().filename();
                name != BundleFormat::manifestFileName && name != BundleFormat::stagingMarkerFileName)
                entries.push_back(entry->path());
        entries.push_back(folder / BundleFormat::manifestFileName);
        entries.push_back(folder / BundleFormat::stagingMarkerFileName);
        for (const auto& entry : entries) {
            std::error_code ignored;
            fs::remove_all(entry, ignored);  // a link itself, never what it points to
        }
        error.clear();
    }
    fs::remove_all(folder, error);
    if (error) {
        // Never destroyed: a worker may log as the process ends.
        static const platform::Logger& log = *new platform::Logger("BundleWriter");
        log.debug("Could not clean up " + folder.filename().string() + ": " + error.message());
    }
    return !existsWithoutFollowing(folder);
}

namespace {
// An earlier bundle set aside that is no longer needed. It is marked before anything of it
// goes, so that one whose removal is cut short is never taken for a whole bundle and put
// back; one that cannot be marked stays whole for the next export to remove.
void discardSetAside(const fs::path& aside)
{
    try {
        writeNewFile(aside / BundleFormat::stagingMarkerFileName, {});
    } catch (const BundleWriteError& error) {
        // Never destroyed: a worker may log as the process ends.
        static const platform::Logger& log = *new platform::Logger("BundleWriter");
        log.error("Could not mark " + aside.filename().string() + " for removal: " + error.what());
        return;
    }
    removeStaging(aside);
}
} // namespace

void removeInterruptedLeftovers(const fs::path& destination, const std::string& name)
{
    if (folderNameProblem(name))
        return;
    const std::string stagingSuffix(BundleFormat::stagingSuffix);
    const auto isOurStaging = [&](const std::string& entry) {
        if (entry == name + stagingSuffix)
            return true;
        const std::string prefix = name + ".";
        if (entry.size() <= prefix.size() + stagingSuffix.size() || entry.rfind(prefix, 0) != 0 ||
            !entry.ends_with(stagingSuffix))
            return false;
        return isNumber(
            std::string_view(entry).substr(prefix.size(), entry.size() - prefix.size() - stagingSuffix.size()));
    };
    // "<final>.replaced" or "<final>.replaced.<k>": the final name it was set aside from.
    const auto replacedFrom = [&](const std::string& entry) -> std::optional<std::string> {
        const std::string mark = ".replaced";
        const auto at = entry.rfind(mark);
        if (at == std::string::npos)
            return std::nullopt;
        const std::string base = entry.substr(0, at);
        if (base != name &&
            (base.rfind(name + " ", 0) != 0 || !isNumber(std::string_view(base).substr(name.size() + 1))))
            return std::nullopt;
        const std::string tail = entry.substr(at + mark.size());
        if (!tail.empty() && (tail[0] != '.' || !isNumber(std::string_view(tail).substr(1))))
            return std::nullopt;
        return base;
    };

    std::error_code error;
    std::vector<std::string> entries;
    for (fs::directory_iterator entry(destination, error), end; !error && entry != end; entry.increment(error))
        entries.push_back(entry->path().filename().string());
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        const fs::path folder = destination / entry;
        if (!isRealFolder(folder))
            continue;
        if (isOurStaging(entry)) {
            // Marked, already a whole bundle whose move to its name was cut short, or emptied by
            // a removal cut short.
            if (existsWithoutFollowing(folder / BundleFormat::stagingMarkerFileName) || isExistingBundle(folder) ||
                fs::is_empty(folder, error))
                removeStaging(folder);
        } else if (const auto from = replacedFrom(entry)) {
            const fs::path named = destination / *from;
            if (existsWithoutFollowing(folder / BundleFormat::stagingMarkerFileName)) {
                removeStaging(folder);  // its removal was cut short
            } else if (!isExistingBundle(folder)) {
                continue;
            } else if (isExistingBundle(named)) {
                discardSetAside(folder);  // the new bundle took its place
            } else if (!existsWithoutFollowing(named)) {
                // A replace cut short between its two moves: the earlier bundle goes back.
                fs::rename(folder, named, error);
                if (error) {
                    // Never destroyed: a worker may log as the process ends.
                    static const platform::Logger& log = *new platform::Logger("BundleWriter");
                    log.error("Could not put " + entry + " back as " + *from + ": " + error.message());
                    error.clear();
                }
            }
            // Anything else under its name, and the earlier bundle stays aside rather than be lost.
        }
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
        // Never destroyed: a worker may log as the process ends.
        static const platform::Logger& log = *new platform::Logger("BundleWriter");
        log.error("Could not flush the folder holding " + finalFolder.filename().string() + ": " + error.message());
    }
}
} // namespace

bool moveIntoPlace(const fs::path& staging, const fs::path& finalFolder, const std::function<void()>& confirm)
{
    // The final name promises a whole bundle, so everything written reaches the stick first;
    // a stick pulled or a power cut after the move then finds every file the manifest names.
    throwIfFailed(platform::syncFileSystem(staging), staging);
    std::error_code error;
    const auto confirmOrUndo = [&](const std::optional<fs::path>& aside) {
        try {
            if (confirm)
                confirm();
        } catch (...) {
            // What stands under the final name is not the bundle that was written: ours goes
            // back to the staging name to be removed, and the earlier bundle returns.
            std::error_code ignored;
            if (existsWithoutFollowing(finalFolder) && !existsWithoutFollowing(staging))
                fs::rename(finalFolder, staging, ignored);
            if (aside && existsWithoutFollowing(*aside) && !existsWithoutFollowing(finalFolder))
                fs::rename(*aside, finalFolder, ignored);
            throw;
        }
    };
    if (!existsWithoutFollowing(finalFolder)) {
        fs::rename(staging, finalFolder, error);
        throwIfFailed(error, finalFolder);
        syncAfterMove(finalFolder);
        confirmOrUndo(std::nullopt);
        return false;
    }
    if (!isExistingBundle(finalFolder))
        throw BundleWriteError(describeFileError(std::make_error_code(std::errc::file_exists), finalFolder));

    // The earlier bundle steps aside until the new one is in place and confirmed, so a failed
    // move never leaves the destination with neither.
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
    confirmOrUndo(aside);
    discardSetAside(*aside);
    return true;
}

std::int64_t copyTree(const fs::path& source, const fs::path& destination, const BytesCopied& copied)
{
    return copyTreeAt(source, destination, 0, copied);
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
