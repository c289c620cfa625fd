#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvella {

// Our bookmark of a chosen folder: its path with the folder's identity (device and inode), as
// compact JSON bytes. Outside input once stored: the path is only ever used as a folder to read.
namespace FolderBookmark {

struct Resolution {
    std::filesystem::path url;
    // The path now names another folder than the one bookmarked.
    bool isStale = false;
};

// Nothing when the folder cannot be examined.
std::optional<std::string> make(const std::filesystem::path& folder);
// The folder when the bookmark names an existing folder we may read; else an error text.
struct ResolveResult {
    std::optional<Resolution> resolution;
    std::string error;
};
ResolveResult resolve(const std::string& bookmark);

} // namespace FolderBookmark

} // namespace orvella
