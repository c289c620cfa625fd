/*
 * Replaces the slideshow engine and the holding windows in tests with versions that open nothing
 * and write down what they were asked to do. The engine turns one start request into a sequence of
 * call texts and a count of open slideshows, which a test can lower to imitate slideshows closing
 * by themselves. The window factory notes the screen of each window when it is made and again when
 * it is destroyed.
 */
#pragma once

#include "Orvella/Model/Wall/HoldingWindows.h"
#include "Orvella/Model/Wall/SlideshowWallEngine.h"
#include "Platform/KeyValueStore.h"

#include <QScreen>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model_testing {

using namespace orvella;

// The engine's side of the wall as a record of the requests it was given, in the words of
// what the kiosk wall does with one; slideshows "close" when a test lowers `open`.
class RecordingWallEngine final : public SlideshowWallEngine {
public:
    // Reads the standard key-value store instead of a recorded value, so the result depends on
    // what was saved there beforehand.
    engine::SlideshowSettings savedSettings() const override
    {
        return engine::SlideshowSettings::load(platform::KeyValueStore::standard());
    }
    void stopAllSlideshows() override
    {
        calls.push_back("stopAll");
        open = 0;
    }
    int start(const engine::KioskWallRequest& request) override
    {
        calls.push_back(request.avoidDuplicates ? "settings avoid" : "settings allow");
        // Adds "stopAll" after the settings entry and resets the count, so the returned number
        // covers this request alone.
        stopAllSlideshows();
        lastRequest = request;
        lastItemCount = request.items.size();
        lastItems = request.items;
        lastSortMode = request.sortMode;
        for (const auto& screen : request.screens) {
            const std::string name = screen->name().toStdString();
            calls.push_back("start " + name);
            // A substring search, so "AC" makes both A and C fail. A failing screen is still
            // logged as started but not counted: with screens A, B, C and "B" failing, the result
            // is 2.
            if (screensThatFail.find(name) == std::string::npos)
                ++open;
            if (request.mode == engine::SlideshowDisplayMode::collage)
                calls.push_back(std::string("collage ") + std::string(engine::enumText(request.layout)));
        }
        return open;
    }
    int activeSlideshowCount() const override { return open; }

    std::vector<std::string> calls;
    int open = 0;
    std::size_t lastItemCount = 0;
    std::vector<engine::ImageItem> lastItems;
    engine::SortMode lastSortMode = engine::SortMode::random;
    engine::KioskWallRequest lastRequest;
    std::string screensThatFail;
};

class RecordingHoldingFactory final : public HoldingWindowFactory {
public:
    struct Window final : HoldingWindow {
        Window(RecordingHoldingFactory& factory, std::string name) : owner(factory), screen(std::move(name)) {}
        // Closing is recorded through the reference to the factory, so the factory has to outlive
        // its windows.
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
