/*
 * Gives each host hook a default answer that adds nothing, so a host overrides just the hooks it
 * serves. Hooks that report through a callback still report: a caller waiting for data, a file
 * name or the end of the item stream gets an empty result.
 */
#include "DisplayEngine/Core/HostShell.h"

#include "Platform/Tasks.h"

namespace engine {

AccessoryView HostShell::contextMenuAccessory(const ImageItem&, SlideshowViewModel*, Binding<std::optional<ImageItem>>,
                                              Binding<bool>, std::function<void()>, std::function<void()>)
{
    return nullptr;
}

AccessoryView HostShell::newTagSheetAccessory(Binding<bool>, std::function<void(const QUuid&)>) { return nullptr; }

AccessoryView HostShell::overlayAccessory() { return nullptr; }

AccessoryView HostShell::settingsAccessory(Binding<SlideshowSettings>) { return nullptr; }

AccessoryView HostShell::modeAccessory(std::uint8_t, std::function<void()>) { return nullptr; }

bool HostShell::moveToTrash(const ImageItem&) { return false; }

// No item is delivered. `finished`, when given, runs inside this call, before the caller has the
// returned subscription in hand.
std::shared_ptr<void> HostShell::subscribeIncomingItems(std::function<void(const ImageItem&)>,
                                                        std::function<void()> finished)
{
    if (finished)
        finished();
    return nullptr;
}

void HostShell::imageData(const CloudSource&, std::function<void(std::optional<std::string>)> completion)
{
    // Posted, not called directly, so the answer comes after this call has returned; `completion`
    // must hold a function.
    platform::onMainThread([completion = std::move(completion)] { completion(std::nullopt); });
}

void HostShell::realFilename(const std::string&, std::function<void(std::optional<std::string>)> completion)
{
    platform::onMainThread([completion = std::move(completion)] { completion(std::nullopt); });
}

std::optional<int> HostShell::totalItemCountOverride() const { return std::nullopt; }

bool HostShell::isKioskMode() const { return false; }

} // namespace engine
