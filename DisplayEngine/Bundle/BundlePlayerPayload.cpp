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

std::string forwardingLauncher(const std::string& entry, bool entryIsFolder)
{
    // From "player/<platform>" (and the entry folder inside it) back up to the bundle's top.
    const std::string up = entryIsFolder ? "../../.." : "../..";
    const std::string target = entryIsFolder ? up + "/" + entry + "/" + entry : up + "/" + entry;
    std::string text = "#!/bin/sh\n";
    text += "# The player is kept once, beside bundle.json; this starts that one.\n";
    text += "here=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)\n";
    // A folder's launcher is a script, started with sh so a stick without execute bits does.
    text += std::string(entryIsFolder ? "exec sh " : "exec ") + "\"$here/" + target + "\" \"$@\"\n";
    return text;
}

} // namespace engine::BundlePlayerPayload
