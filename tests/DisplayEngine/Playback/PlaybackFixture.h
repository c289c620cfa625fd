/*
 * Provides the common ground for playback tests: recording services, fake time, photo lists and
 * view models linked to one manager. The constructor installs the services in process-wide slots
 * before a test makes its view models, and the destructor clears them again. View models made here
 * share the manager's claim table, which is how tests let several screens compete for photos.
 */
#pragma once

#include "support/ProcessSlots.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "support/IndependentScreenRouting.h"
#include "support/ProcessPlaybackServices.h"
#include "support/RecordingAnalyticsSink.h"
#include "support/RecordingHostShell.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace playback_testing {

using testing_support::RecordingAnalyticsSink;
using testing_support::RecordingHostShell;
using testing_support::TrackedEvent;

class CountingSettingsProvider final : public engine::SettingsProviding {
public:
    void noteSlideshowStarted() override { ++started; }
    void noteImageViewed() override { ++viewed; }
    int started = 0;
    int viewed = 0;
};

// Fake time, recording services and a manager of the test's own, shared by the view models
// the test makes (one per screen).
class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest()
    {
        // Clears the slots before filling them, so nothing set earlier carries over. The services
        // already exist at this point, because members are initialised before the constructor body
        // runs.
        testing_support::ProcessSlots::reset();
        testing_support::ProcessSlots::configure(analytics, preferences, host);
    }
    ~PlaybackTest() override { testing_support::ProcessSlots::reset(); }

    // Every call gives new ids but repeats the paths for the same prefix, so photos(2) yields
    // photo0.jpg and photo1.jpg each time. Claims go by path, so lists from separate calls still
    // collide.
    static std::vector<engine::ImageItem> photos(int count, const std::string& prefix = "/photos/photo")
    {
        std::vector<engine::ImageItem> items;
        for (int index = 0; index < count; ++index)
            items.emplace_back(testing_support::freshItemId(), prefix + std::to_string(index) + ".jpg");
        return items;
    }

    static engine::SlideshowViewModel::StartRequest requestFor(std::vector<engine::ImageItem> items)
    {
        engine::SlideshowViewModel::StartRequest request;
        request.images = std::move(items);
        return request;
    }

    // Begins with default settings, not with those already stored, so a second call drops the
    // changes of the first.
    static engine::SlideshowSettings storedSettings(const std::function<void(engine::SlideshowSettings&)>& change)
    {
        engine::SlideshowSettings settings;
        change(settings);
        settings.save(platform::KeyValueStore::standard());
        return settings;
    }

    std::shared_ptr<engine::SlideshowViewModel> makeViewModel(bool linkManager = true)
    {
        auto viewModel = testing_support::makeViewModel();
        // Passing false leaves the view model without a manager.
        if (linkManager)
            viewModel->setManager(&manager);
        return viewModel;
    }

    // Starts sequentially ordered, so index i shows photo i.
    std::shared_ptr<engine::SlideshowViewModel> startedViewModel(const std::vector<engine::ImageItem>& items,
                                                                 int startIndex = 0)
    {
        auto viewModel = makeViewModel();
        engine::SlideshowViewModel::StartRequest request;
        request.images = items;
        request.sortMode = engine::SortMode::sequential;
        // Index 0 needs no start item, because sequential order opens on the first photo. A larger
        // index must lie within the list, as this lookup does not check it.
        if (startIndex > 0)
            request.startItem = items[static_cast<std::size_t>(startIndex)];
        viewModel->loadAndStart(request);
        return viewModel;
    }

    bool isClaimed(const engine::ImageItem& item) { return manager.imageClaimTracker().isClaimed(item.url); }

    testing_support::FakeTime time;
    std::shared_ptr<RecordingAnalyticsSink> analytics = std::make_shared<RecordingAnalyticsSink>();
    std::shared_ptr<CountingSettingsProvider> preferences = std::make_shared<CountingSettingsProvider>();
    std::shared_ptr<RecordingHostShell> host = std::make_shared<RecordingHostShell>();
    // Handed to view models by address, so they must not outlive the fixture; locals of a test
    // body are gone before it.
    testing_support::IndependentScreenRouting manager;
};

} // namespace playback_testing
