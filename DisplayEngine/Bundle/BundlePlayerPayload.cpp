#include "DisplayEngine/Bundle/BundlePlayerPayload.h"

namespace engine::BundlePlayerPayload {

std::optional<std::filesystem::path> payloadDirectory(const std::filesystem::path& resourceFolder)
{
    if (resourceFolder.empty())
        return std::nullopt;
    const auto folder = resourceFolder / folderName;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename() != ignoredFileName)
            return folder;
    }
    return std::nullopt;
}

} // namespace engine::BundlePlayerPayload
