#pragma once

#include "Orvella/Model/OpenPanel.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace orvella_testing {

// Answers the chooser with what the test set, and keeps what it was asked.
class ScriptedOpenPanel final : public orvella::OpenPanel {
public:
    std::optional<std::filesystem::path> choose(const orvella::OpenPanelRequest& request) override
    {
        requests.push_back(request);
        return answer;
    }
    std::optional<std::filesystem::path> answer;
    std::vector<orvella::OpenPanelRequest> requests;
};

} // namespace orvella_testing
