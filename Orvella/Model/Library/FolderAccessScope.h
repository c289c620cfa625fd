#pragma once

#include "Orvella/Model/ShellConfig.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

struct ResolvedFolder {
    std::filesystem::path url;
    bool isStale = false;
};

// The folders the program holds open, keyed by their stored path, kept in step with the
// configured folder list. Main thread only. On Linux a folder needs no grant: opening one
// means its bookmark still names a folder we can read.
class FolderAccessScope {
public:
    std::function<std::optional<ResolvedFolder>(const FolderReference&)> resolve;
    std::function<bool(const std::filesystem::path&)> start;
    std::function<void(const std::filesystem::path&)> stop;
    std::function<std::optional<std::string>(const std::filesystem::path&)> makeBookmark;
    // Told the old reference and fresh bookmark bytes when a folder's bookmark went stale.
    std::function<void(const FolderReference&, const std::string&)> onStaleBookmark = [](const auto&, const auto&) {};

    // The live closures.
    FolderAccessScope();
    // Every access still open is ended.
    ~FolderAccessScope();
    FolderAccessScope(const FolderAccessScope&) = delete;
    FolderAccessScope& operator=(const FolderAccessScope&) = delete;

    const std::map<std::string, std::filesystem::path>& active() const { return m_active; }

    // Closes folders that left the list, then opens the new ones in list order.
    void reconcile(const std::vector<FolderReference>& folders);
    void endAll();

    // Logs "Bookmark for <path> could not be resolved." when the bookmark no longer leads to a
    // readable folder; nothing without bookmark data.
    static std::optional<ResolvedFolder> resolveLive(const FolderReference& folder);

private:
    std::map<std::string, std::filesystem::path> m_active;
};

} // namespace orvella
