#pragma once

#include "DisplayEngine/Core/HostShell.h"
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A host program as a test sets it up: its answers are the test's to change, and it keeps what
// the engine asked of it. Untouched, it answers as the engine's own host does.
class RecordingHostShell final : public engine::HostShell {
public:
    using NameAnswer = std::function<void(std::optional<std::string>)>;

    // As both programs host the engine.
    static std::shared_ptr<RecordingHostShell> inKioskMode()
    {
        auto shell = std::make_shared<RecordingHostShell>();
        shell->kiosk = true;
        return shell;
    }

    bool isKioskMode() const override { return kiosk; }
    std::optional<int> totalItemCountOverride() const override { return totalOverride; }

    bool moveToTrash(const engine::ImageItem& item) override
    {
        trashed.push_back(item.url);
        return trashAnswer;
    }

    // Kept for every ask; the host offers a menu only when the test gives it a way to make one.
    engine::AccessoryView contextMenuAccessory(const engine::ImageItem& item, engine::SlideshowViewModel*,
                                               engine::Binding<std::optional<engine::ImageItem>>, engine::Binding<bool>,
                                               std::function<void()>, std::function<void()> remove) override
    {
        menuItems.push_back(item);
        removeFromMenu = std::move(remove);
        return makeMenu ? makeMenu() : nullptr;
    }

    // A cloud item's bytes come from the file the test named for its id, later than asked.
    void imageData(const engine::CloudSource& source, NameAnswer completion) override
    {
        std::optional<std::string> bytes;
        if (const auto found = cloudFiles.find(source.imageId); found != cloudFiles.end())
            bytes = readFile(found->second);
        platform::onMainThread([completion = std::move(completion), bytes] { completion(bytes); });
    }

    // Held until the test answers them, in the order asked.
    void realFilename(const std::string& cloudImageId, NameAnswer completion) override
    {
        filenameRequests.push_back({cloudImageId, std::move(completion)});
    }

    bool kiosk = false;
    std::optional<int> totalOverride;
    bool trashAnswer = false;
    std::function<engine::AccessoryView()> makeMenu;
    std::map<std::string, std::filesystem::path> cloudFiles;

    std::vector<std::filesystem::path> trashed;
    std::vector<engine::ImageItem> menuItems;
    std::function<void()> removeFromMenu;
    std::vector<std::pair<std::string, NameAnswer>> filenameRequests;
};

} // namespace testing_support
