#pragma once

#include "DisplayEngine/Core/CloudSource.h"
#include "DisplayEngine/Core/ImageItem.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class SlideshowViewModel;
struct SlideshowSettings;

// A read-write view of state owned by the caller.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// A host-supplied view handed to the views layer, which reparents it; nullptr adds nothing.
using AccessoryView = std::unique_ptr<QObject>;

// Everything that differs between the programs hosting the engine. Every shipped host
// answers the accessory hooks with nothing.
class HostShell {
public:
    virtual ~HostShell() = default;

    virtual AccessoryView contextMenuAccessory(const ImageItem& item, SlideshowViewModel* viewModel,
                                               Binding<std::optional<ImageItem>> itemAwaitingNewTag,
                                               Binding<bool> showsTagManagement, std::function<void()> onMenuAction,
                                               std::function<void()> removeCurrentItem);
    virtual AccessoryView newTagSheetAccessory(Binding<bool> isPresented,
                                               std::function<void(const QUuid& tagId)> assignTag);
    virtual AccessoryView overlayAccessory();
    virtual AccessoryView settingsAccessory(Binding<SlideshowSettings> settings);
    virtual AccessoryView modeAccessory(std::uint8_t mode, std::function<void()> action);
    // True when the host moved the item's file to the trash.
    virtual bool moveToTrash(const ImageItem& item);

    // Items the host offers. Answers a subscription that ends delivery when released.
    virtual std::shared_ptr<void> subscribeIncomingItems(std::function<void(const ImageItem&)> receive,
                                                         std::function<void()> finished);

    // Answered on the main thread, always later than the call.
    virtual void imageData(const CloudSource& source, std::function<void(std::optional<std::string>)> completion);
    virtual void realFilename(const std::string& cloudImageId,
                              std::function<void(std::optional<std::string>)> completion);

    // Nothing means the number of items in the slideshow is the total shown.
    virtual std::optional<int> totalItemCountOverride() const;
    virtual bool isKioskMode() const;
};

// The engine's own host: nothing, false, no items, not kiosk.
class NullHostShell final : public HostShell {};

} // namespace engine
