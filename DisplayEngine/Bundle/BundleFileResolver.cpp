/*
 * Looks up file sizes by splitting a bundle path into folder and name. Each folder is resolved
 * once, checked against the root and kept as an open descriptor in a map; the name is then looked
 * up relative to that descriptor. The plain lookup and the prepare step may add to the map, so
 * they must not overlap with other calls. The prepared lookup only reads it, so threads can share
 * it once preparation is done.
 */
#include "DisplayEngine/Bundle/BundleFileResolver.h"

#include <algorithm>
#include <utility>
#include <climits>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

std::optional<std::string> realPath(const std::string& path)
{
    // With a null buffer realpath allocates the result itself, so it is copied and then freed
    // here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The folder part (empty for the root) and the name of a bundle-relative path.
std::pair<std::string_view, std::string_view> splitPath(std::string_view relativePath)
{
    // "media/tile/a.jpg" splits into "media/tile" and "a.jpg"; "bundle.json" has no folder part
    // and is looked up in the root.
    const auto slash = relativePath.rfind('/');
    if (slash == std::string_view::npos)
        return {{}, relativePath};
    return {relativePath.substr(0, slash), relativePath.substr(slash + 1)};
}

int openFolder(const std::string& realFolder)
{
    // O_PATH gives a handle for lookups only and needs no read permission on the folder;
    // O_DIRECTORY refuses anything else.
    return ::open(realFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

BundleFileResolver::BundleFileResolver(const std::filesystem::path& root) : m_root(root)
{
    if (const auto real = realPath(root.string())) {
        m_rootFolder.realPath = *real;
        m_rootFolder.descriptor = openFolder(*real);
    }
}

BundleFileResolver::~BundleFileResolver()
{
    if (m_rootFolder.descriptor >= 0)
        ::close(m_rootFolder.descriptor);
    for (const auto& [name, entry] : m_folders)
        if (entry.descriptor >= 0)
            ::close(entry.descriptor);
}

bool BundleFileResolver::isInsideRoot(std::string_view real) const
{
    const std::string_view root = m_rootFolder.realPath;
    if (real == root)
        return true;
    if (root == "/")
        return !real.empty() && real.front() == '/';
    // With the root "/mnt/b", "/mnt/b/media" passes, while "/mnt/b2" fails on the slash.
    return real.size() > root.size() && real.substr(0, root.size()) == root && real[root.size()] == '/';
}

const BundleFileResolver::Folder& BundleFileResolver::folder(std::string_view relativeFolder)
{
    if (relativeFolder.empty())
        return m_rootFolder;
    const auto found = m_folders.find(std::string(relativeFolder));
    if (found != m_folders.end())
        return found->second;
    // An entry left at -1 is stored as well, so a missing folder is not resolved again for each of
    // its files.
    Folder entry;
    if (m_rootFolder.descriptor >= 0) {
        const auto real = realPath(m_rootFolder.realPath + "/" + std::string(relativeFolder));
        if (real && isInsideRoot(*real)) {
            entry.descriptor = openFolder(*real);
            entry.realPath = *real;
        }
    }
    // Elements of an unordered_map stay in place when it grows, so references returned earlier
    // remain valid.
    return m_folders.emplace(std::string(relativeFolder), std::move(entry)).first->second;
}

BundleFileResolver::FileSize BundleFileResolver::fileSize(std::string_view relativePath)
{
    const auto [parent, name] = splitPath(relativePath);
    return sizeIn(folder(parent), name);
}

void BundleFileResolver::prepare(std::string_view relativePath)
{
    folder(splitPath(relativePath).first);
}

BundleFileResolver::FileSize BundleFileResolver::preparedFileSize(std::string_view relativePath) const
{
    const auto [parent, name] = splitPath(relativePath);
    if (parent.empty())
        return sizeIn(m_rootFolder, name);
    const auto found = m_folders.find(std::string(parent));
    // A folder that was not prepared reads as missing, because looking it up now would change the
    // map under other threads.
    return found == m_folders.end() ? FileSize{} : sizeIn(found->second, name);
}

BundleFileResolver::FileSize BundleFileResolver::sizeIn(const Folder& where, std::string_view name) const
{
    if (where.descriptor < 0 || name.empty())
        return {};
    // A name ends at its first NUL for the system, as it would in a string's c_str().
    char terminated[NAME_MAX + 1];
    const std::size_t length = std::min(name.find('\0'), name.size());
    // A name of exactly NAME_MAX bytes still fits, as the array has one more place for the
    // terminator.
    if (length > NAME_MAX)
        return {};
    std::memcpy(terminated, name.data(), length);
    terminated[length] = '\0';

    struct stat info {};
    // Describes a link itself instead of following it, so that the target can be checked against
    // the root first.
    if (::fstatat(where.descriptor, terminated, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISLNK(info.st_mode)) {
        const auto target = realPath(where.realPath + "/" + terminated);
        if (!target || !isInsideRoot(*target) || ::stat(target->c_str(), &info) != 0)
            return {};
    }
    // After a link, info describes its target, so this one test also turns down links to folders
    // and devices.
    if (!S_ISREG(info.st_mode))
        return {};
    return {static_cast<std::int64_t>(info.st_size), false};
}

} // namespace engine
