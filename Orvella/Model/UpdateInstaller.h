#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace orvella {

// Puts a verified update archive in place of the running program. Called only after the
// archive's size, SHA-256 and signature were checked.
class UpdateInstalling {
public:
    virtual ~UpdateInstalling() = default;
    // False for a copy the system's package manager owns: such a copy is only told about.
    virtual bool canReplace() const = 0;
    // Unpacks the archive beside the installation; false with a reason when it cannot.
    virtual bool prepare(const std::filesystem::path& archive, std::string& error) = 0;
    // Swaps the unpacked copy in and starts it; the caller then quits.
    virtual bool installAndRelaunch(std::string& error) = 0;
};

// A self-contained folder installation: the folder holding the program (or, for a bin/ and
// share/ layout, the folder above bin/). The archive is a gzip-compressed tar of that
// folder's contents. The old folder is moved aside and put back if the swap fails.
class FolderUpdateInstaller final : public UpdateInstalling {
public:
    using Launcher = std::function<bool(const std::filesystem::path& program)>;

    // The running program's own file and a launcher that starts a program detached.
    FolderUpdateInstaller(std::filesystem::path program, Launcher launcher);
    static FolderUpdateInstaller live();

    // Copies under /usr belong to the package manager.
    static bool isSystemInstallation(const std::filesystem::path& program);
    // The folder an update replaces.
    static std::filesystem::path installationRoot(const std::filesystem::path& program);

    bool canReplace() const override;
    bool prepare(const std::filesystem::path& archive, std::string& error) override;
    bool installAndRelaunch(std::string& error) override;

    std::filesystem::path stagingFolder() const;
    std::filesystem::path previousFolder() const;

private:
    std::filesystem::path m_program;
    std::filesystem::path m_root;
    Launcher m_launcher;
    bool m_prepared = false;
};

} // namespace orvella
