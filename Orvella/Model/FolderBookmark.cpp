/*
 * Stores a folder as JSON text with its path, device and inode, and turns that text back into a
 * folder that can be read now. Only the path is used to find the folder again; the two numbers
 * merely tell whether another directory has taken its place, which makes the result stale but not
 * a failure.
 */
#include "Orvella/Model/FolderBookmark.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

namespace orvella::FolderBookmark {

std::optional<std::string> make(const std::filesystem::path& folder)
{
    struct stat status {};
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    const nlohmann::json record{{"path", folder.string()},
                                {"device", static_cast<std::uint64_t>(status.st_dev)},
                                {"inode", static_cast<std::uint64_t>(status.st_ino)}};
    return record.dump();
}

ResolveResult resolve(const std::string& bookmark)
{
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the next check.
    const auto record = nlohmann::json::parse(bookmark, nullptr, false);
    if (!record.is_object() || !record.contains("path") || !record["path"].is_string())
        return {std::nullopt, "the bookmark is damaged"};
    const std::filesystem::path folder = record["path"].get<std::string>();
    struct stat status {};
    if (!folder.is_absolute() || ::stat(folder.c_str(), &status) != 0)
        return {std::nullopt, "the folder no longer exists"};
    if (!S_ISDIR(status.st_mode))
        return {std::nullopt, "it is no longer a folder"};
    if (::access(folder.c_str(), R_OK | X_OK) != 0)
        return {std::nullopt, "the folder cannot be read"};
    // A number that is missing, negative or of another type counts as a mismatch, so the folder
    // resolves as stale.
    const auto sameNumber = [&](const char* key, std::uint64_t actual) {
        return record.contains(key) && record[key].is_number_unsigned() && record[key].get<std::uint64_t>() == actual;
    };
    const bool stale = !sameNumber("device", static_cast<std::uint64_t>(status.st_dev)) ||
                       !sameNumber("inode", static_cast<std::uint64_t>(status.st_ino));
    return {Resolution{folder, stale}, {}};
}

} // namespace orvella::FolderBookmark
