#pragma once

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "Orvella/Model/Wall/HoldingWindows.h"
#include "Orvella/Model/Wall/SlideshowWallEngine.h"

#include <QScreen>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model_testing {

using namespace orvella;

// The engine's side of the wall as a record of calls; slideshows "close" when a test lowers
// `open`.
class RecordingWallEngine final : public SlideshowWallEngine {
public:
    void stopAllSlideshows() override
    {
        calls.push_back("stopAll");
        open = 0;
    }
    QUuid startSlideshow(const std::vector<engine::ImageItem>& items, engine::SortMode sortMode,
                         QScreen* screen) override
    {
        calls.push_back("start " + screen->name().toStdString());
        lastItemCount = items.size();
        lastItems = items;
        lastSortMode = sortMode;
        const QUuid id = QUuid::createUuid();
        if (screensThatFail.find(screen->name().toStdString()) == std::string::npos)
            ++open;
        lastId = id;
        return id;
    }
    void enterCollage(const QUuid& slideshowId, engine::CollageLayout layout) override
    {
        EXPECT_EQ(slideshowId, lastId) << "collage right after its start";
        calls.push_back(std::string("collage ") + std::string(engine::enumText(layout)));
    }
    int activeSlideshowCount() const override { return open; }
    void applyMultiScreenSettings(bool duplicateAvoidance) override
    {
        calls.push_back(duplicateAvoidance ? "settings avoid" : "settings allow");
    }
    engine::CollageSlideshowSettingsStore& collageSettings() override { return collage; }

    std::vector<std::string> calls;
    int open = 0;
    std::size_t lastItemCount = 0;
    std::vector<engine::ImageItem> lastItems;
    engine::SortMode lastSortMode = engine::SortMode::random;
    QUuid lastId;
    std::string screensThatFail;
    // The walls' settings of this engine alone, never the process's.
    engine::CollageSlideshowSettingsStore collage;
};

class RecordingHoldingFactory final : public HoldingWindowFactory {
public:
    struct Window final : HoldingWindow {
        Window(RecordingHoldingFactory& factory, std::string name) : owner(factory), screen(std::move(name)) {}
        ~Window() override { owner.closed.push_back(screen); }
        RecordingHoldingFactory& owner;
        std::string screen;
    };
    std::unique_ptr<HoldingWindow> makeWindow(QScreen* screen, const BrandProfile&, const CustomerBranding& branding,
                                              const std::optional<QImage>& logo) override
    {
        made.push_back(screen->name().toStdString());
        lastBranding = branding;
        lastLogo = logo;
        return std::make_unique<Window>(*this, screen->name().toStdString());
    }
    void hidePointerUntilMoved() override { ++pointerHidden; }

    std::vector<std::string> made;
    std::vector<std::string> closed;
    CustomerBranding lastBranding;
    std::optional<QImage> lastLogo;
    int pointerHidden = 0;
};

} // namespace model_testing
