#pragma once

#include "DisplayEngine/Core/CollageSlideshowSettings.h"
#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/Playback/PlaybackServices.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "support/ProcessReviewPrompts.h"
#include "support/ProcessUndecodable.h"

#include <QUuid>

#include <memory>
#include <string>
#include <string_view>

namespace testing_support {

// The reason the tests' programs give for keeping the display awake.
inline constexpr std::string_view displaySleepReason = "Slideshow is active";

// What keeps the display awake for the view models of a test program: the inhibitor the running
// test has put in place, asked at each call, as a test may put a fresh one in place while view
// models made before still live.
inline platform::DisplaySleepInhibitor& installedDisplaySleep()
{
    struct Installed final : platform::DisplaySleepInhibitor {
        std::optional<std::uint32_t> inhibit(const std::string& reason) override
        {
            return platform::DisplaySleepInhibitor::current().inhibit(reason);
        }
        void release(std::uint32_t identifier) override { platform::DisplaySleepInhibitor::current().release(identifier); }
    };
    static auto* installed = new Installed;
    return *installed;
}

// What a program hands a view model, taken from the process as the test has set it up (the
// engine's slots read now, but for a host or sink given), on `scheduler`.
inline engine::PlaybackServices processPlaybackServices(platform::Scheduler& scheduler,
                                                        std::shared_ptr<engine::HostShell> host = nullptr,
                                                        std::shared_ptr<engine::AnalyticsSink> analytics = nullptr)
{
    return engine::PlaybackServices{scheduler,
                                    host ? std::move(host) : testing_support::ProcessSlots::hostShell(),
                                    engine::systemUniformRandom(),
                                    testing_support::processUndecodable(),
                                    processReviewPrompts(),
                                    installedDisplaySleep(),
                                    std::string(displaySleepReason),
                                    platform::NotificationCenter::shared(),
                                    analytics ? std::move(analytics) : testing_support::ProcessSlots::analytics(),
                                    testing_support::ProcessSlots::settings(),
                                    platform::KeyValueStore::standardShared()};
}

// A view model as the manager makes one, from the stored settings as they are now.
inline engine::SlideshowViewModel viewModelOfProcess(platform::Scheduler& scheduler,
                                                     std::shared_ptr<engine::HostShell> host = nullptr,
                                                     const QUuid& id = QUuid::createUuid())
{
    return engine::SlideshowViewModel(id, processPlaybackServices(scheduler, std::move(host)),
                                      engine::SlideshowSettings::load(platform::KeyValueStore::standard()), engine::CollageSlideshowSettings::load(platform::KeyValueStore::standard()));
}

template <typename Pointer = std::shared_ptr<engine::SlideshowViewModel>>
Pointer makeViewModel(platform::Scheduler& scheduler = platform::Scheduler::current(),
                      const QUuid& id = QUuid::createUuid())
{
    using Model = typename Pointer::element_type;
    return Pointer(new Model(id, processPlaybackServices(scheduler), engine::SlideshowSettings::load(platform::KeyValueStore::standard()),
                             engine::CollageSlideshowSettings::load(platform::KeyValueStore::standard())));
}

} // namespace testing_support
