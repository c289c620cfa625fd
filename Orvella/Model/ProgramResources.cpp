/*
 * Finds the folder of the program's bundled resources by looking for a shells folder, first beside
 * the executable and then in the installed place.
 */
#include "Orvella/Model/ProgramResources.h"

#include "Orvella/Model/Branding/ShellManifest.h"

namespace orvella::ProgramResources {

std::filesystem::path executableFolder()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

std::filesystem::path folder(const std::filesystem::path& executableFolder)
{
    // Normalizing folds the ".." away without touching the disk: "/usr/bin" gives
    // "/usr/share/orvella".
    for (const auto& candidate : {executableFolder, (executableFolder / installedRelativePath).lexically_normal()}) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate / BundledShell::shellsFolderName, error))
            return candidate;
    }
    return executableFolder;
}

std::filesystem::path folder() { return folder(executableFolder()); }

} // namespace orvella::ProgramResources
