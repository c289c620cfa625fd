#pragma once

#include "Orvella/Model/Library/FolderChooser.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace orvella_testing {

// Answers the chooser with what the test set, and keeps what it was asked.
class ScriptedFolderChooser final : public orvella::FolderChooser {
public:
    std::optional<std::filesystem::path> choose(const orvella::FolderChooserRequest& request) override
    {
        requests.push_back(request);
        return answer;
    }
    std::optional<std::filesystem::path> answer;
    std::vector<orvella::FolderChooserRequest> requests;
};

} // namespace orvella_testing
