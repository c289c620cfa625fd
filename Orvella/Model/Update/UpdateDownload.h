#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform {
class StorageLocations;
}

namespace orvella {

// The file an update archive is downloaded into. Threat: another local user redirecting the
// write through a link or swapping the file between its check and its unpacking. So it is a new
// file (O_EXCL | O_NOFOLLOW) in a folder of this user's that no one else may enter (0700), and
// it stays open from the first byte written to the last byte unpacked: the checks and the
// unpacking read this descriptor, never the name. The file is removed when this goes.
class UpdateDownload {
public:
    static constexpr const char* folderName = "orvella-update";
    static constexpr const char* fileName = "update.tar.gz";

    // Where the private folder is made: the session's runtime folder, or the user's cache folder
    // of `locations` when there is none.
    static std::filesystem::path defaultParent(const platform::StorageLocations& locations);
    // Makes (or takes back) `parent`/orvella-update and a new file in it; nothing, with a
    // reason, when the folder is a link, someone else's, or cannot be made.
    static std::unique_ptr<UpdateDownload> create(const std::filesystem::path& parent, std::string& error);

    ~UpdateDownload();
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    // Open for reading and writing; read it from its first byte.
    int descriptor() const { return m_file; }
    std::filesystem::path path() const { return m_path; }

private:
    UpdateDownload(int folder, int file, std::filesystem::path path);

    int m_folder;
    int m_file;
    std::filesystem::path m_path;
};

} // namespace orvella
