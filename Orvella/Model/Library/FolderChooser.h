#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

// What a chooser asks the user for: one folder, or one file of the listed types.
struct FolderChooserRequest {
    enum class Kind { folder, file };
    Kind kind = Kind::folder;
    std::string message;
    std::string buttonLabel = "Choose";
    // Lower-case extensions without the dot, in the order offered; empty for folders.
    std::vector<std::string> allowedExtensions;
    // A folder to copy onto: the chooser opens on the removable drive when exactly one is mounted.
    bool opensOnRemovableDrive = false;
    // Also every image type the platform knows, after the listed ones.
    bool anyImage = false;
};

// The platform's modal chooser of a folder or a file. The interface installs a real one; a
// model without one (headless, tests) gets an answer of nothing, as if the user cancelled.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    virtual std::optional<std::filesystem::path> choose(const FolderChooserRequest& request) = 0;
};

class CancellingFolderChooser final : public FolderChooser {
public:
    std::optional<std::filesystem::path> choose(const FolderChooserRequest&) override { return std::nullopt; }
};

} // namespace orvella
