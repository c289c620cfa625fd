#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

// Answers whether a bundle-relative path names a regular file inside the bundle's real folder,
// symbolic links followed. A bundle comes from a stranger's stick: a link that leaves the
// folder, a FIFO or a device counts as missing, and nothing here ever opens such a file for
// reading. Each folder is resolved once, so a large bundle costs about one stat per file.
class BundleFileResolver {
public:
    struct FileSize {
        std::int64_t size = 0;
        bool isMissing = true;
        bool operator==(const FileSize&) const = default;
    };

    explicit BundleFileResolver(const std::filesystem::path& root);
    ~BundleFileResolver();
    BundleFileResolver(const BundleFileResolver&) = delete;
    BundleFileResolver& operator=(const BundleFileResolver&) = delete;

    FileSize fileSize(std::string_view relativePath);
    // Looks up the folder of `relativePath` now, so that `preparedFileSize` can answer for it.
    void prepare(std::string_view relativePath);
    // `fileSize` of a prepared path; safe to call from several threads at once.
    FileSize preparedFileSize(std::string_view relativePath) const;

private:
    struct Folder {
        int descriptor = -1; // -1: absent, not a folder, or outside the bundle
        std::string realPath;
    };

    const Folder& folder(std::string_view relativeFolder);
    FileSize sizeIn(const Folder& folder, std::string_view name) const;
    bool isInsideRoot(std::string_view realPath) const;

    std::filesystem::path m_root;
    Folder m_rootFolder;
    std::unordered_map<std::string, Folder> m_folders;
};

} // namespace engine
