/*
 * Keeps m_active equal to the configured folders that could be opened, by way of replaceable
 * closures: resolve turns a reference into a location, start opens it and stop closes it.
 */
#include "Orvella/Model/Library/FolderAccessScope.h"

#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/FolderBookmark.h"

#include <set>

namespace orvella {

FolderAccessScope::FolderAccessScope()
    : resolve(resolveLive), start([](const std::filesystem::path&) { return true; }),
      stop([](const std::filesystem::path&) {}), makeBookmark(FolderBookmark::make)
{
}

FolderAccessScope::~FolderAccessScope() { endAll(); }

std::optional<ResolvedFolder> FolderAccessScope::resolveLive(const FolderReference& folder)
{
    if (!folder.bookmark)
        return std::nullopt;
    const auto result = FolderBookmark::resolve(*folder.bookmark);
    if (!result.resolution) {
        AppLog::write("Bookmark for " + folder.path + " could not be resolved.");
        return std::nullopt;
    }
    return ResolvedFolder{result.resolution->url, result.resolution->isStale};
}

void FolderAccessScope::reconcile(const std::vector<FolderReference>& folders)
{
    std::set<std::string> wanted;
    for (const auto& folder : folders)
        wanted.insert(folder.path);
    for (auto entry = m_active.begin(); entry != m_active.end();) {
        if (wanted.contains(entry->first)) {
            ++entry;
            continue;
        }
        const auto opened = entry->second;
        entry = m_active.erase(entry);
        stop(opened);
    }
    // A folder that fails to resolve or start stays out of m_active, so the next reconcile tries
    // it again.
    for (const auto& folder : folders) {
        if (m_active.contains(folder.path))
            continue;
        const auto resolved = resolve(folder);
        if (!resolved || !start(resolved->url))
            continue;
        m_active[folder.path] = resolved->url;
        if (resolved->isStale) {
            // The list is still being walked here: the handler may replace a bookmark in it but
            // must not add or remove references.
            if (const auto fresh = makeBookmark(resolved->url))
                onStaleBookmark(folder, *fresh);
        }
    }
}

void FolderAccessScope::endAll()
{
    // Emptied before the first stop call, so a second endAll, such as the destructor's, finds
    // nothing left to close.
    const auto open = std::move(m_active);
    m_active.clear();
    for (const auto& [path, folder] : open)
        stop(folder);
}

} // namespace orvella
