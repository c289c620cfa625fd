#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvella {

// Puts a verified update archive in place of the running program. Called only after the
// archive's size, SHA-256 and signature were checked.
class UpdateInstalling {
public:
    virtual ~UpdateInstalling() = default;
    // False for a copy that shares its folder with anything else: such a copy is only told about.
    virtual bool canReplace() const = 0;
    // Unpacks the open archive (read from its first byte) beside the installation; false with a
    // reason when it cannot.
    virtual bool prepare(int archive, std::string& error) = 0;
    // Swaps the unpacked copy in and starts it; the caller then quits.
    virtual bool installAndRelaunch(std::string& error) = 0;
};

// A self-contained folder installation, and nothing else: the folder holding the program, when
// the folder install marked it as the program's own (`installMarkerName`, listing every file it
// put there) and it holds nothing the marker does not list. A copy in a prefix shared with other
// programs (~/.local, /usr/local, /usr, /opt) never qualifies, so an update cannot remove anyone
// else's files. The archive is a gzip-compressed tar of the folder's contents. The old folder is
// moved aside and put back if the swap fails; the work folders beside it get names of their own.
class FolderUpdateInstaller final : public UpdateInstalling {
public:
    using Launcher = std::function<bool(const std::filesystem::path& program)>;
    static constexpr const char* installMarkerName = ".orvella-folder-install";

    // The running program's own file and a launcher that starts a program detached.
    FolderUpdateInstaller(std::filesystem::path program, Launcher launcher);
    ~FolderUpdateInstaller() override;
    FolderUpdateInstaller(const FolderUpdateInstaller&) = delete;
    FolderUpdateInstaller& operator=(const FolderUpdateInstaller&) = delete;
    static std::shared_ptr<FolderUpdateInstaller> live();

    // The folder holding `program` when that folder is wholly the program's own.
    static std::optional<std::filesystem::path> ownFolder(const std::filesystem::path& program);

    bool canReplace() const override;
    bool prepare(int archive, std::string& error) override;
    bool installAndRelaunch(std::string& error) override;

private:
    void discardStaging();

    std::filesystem::path m_program;
    std::filesystem::path m_staging; // empty until an update is unpacked
    Launcher m_launcher;
};

} // namespace orvella
