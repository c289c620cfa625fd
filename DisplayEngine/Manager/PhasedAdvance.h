#pragma once

#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "DisplayEngine/Manager/SlideshowRegistry.h"
#include "Platform/Scheduler.h"

#include <memory>
#include <vector>

namespace engine {

// Phased passes: the screens change one after another, left to right, a step apart. Holds the
// advances of the latest pass; they are dropped with it. Main thread only.
class PhasedAdvance {
public:
    // The scheduler outlives this object.
    PhasedAdvance(const SlideshowRegistry& registry, const SlideshowGlobalSettings& settings,
                  platform::Scheduler& scheduler)
        : m_registry(registry), m_settings(settings), m_scheduler(scheduler)
    {
    }

    std::size_t pendingCount() const { return m_pending.size(); }
    void cancel();
    // Left to right by screen, the higher screen first where two share an x; the slideshow
    // on the first-monitor screen, when set, leads.
    std::vector<ManagedSlideshow> order() const;
    // The first slideshow in phase order whose slide timer runs.
    bool isLead(const SlideshowViewModel& viewModel) const;
    // Seconds between two screens of a pass: never longer than the interval shared out.
    double step(int count, double interval) const;
    // The lead advances now, each following screen one step after the one before.
    void advance(SlideshowViewModel& sender);

private:
    const SlideshowRegistry& m_registry;
    const SlideshowGlobalSettings& m_settings;
    platform::Scheduler& m_scheduler;
    // The advances of the latest pass, in the order scheduled.
    std::vector<std::unique_ptr<platform::Timer>> m_pending;
};

} // namespace engine
