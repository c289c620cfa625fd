#include "DisplayEngine/Manager/PhasedAdvance.h"

#include <algorithm>

namespace engine {

void PhasedAdvance::cancel()
{
    for (const auto& advance : m_pending)
        advance->cancel();
    m_pending.clear();
}

std::vector<ManagedSlideshow> PhasedAdvance::order() const
{
    std::vector<ManagedSlideshow> order;
    order.reserve(m_registry.size());
    for (const auto& [id, slideshow] : m_registry.all())
        order.push_back(slideshow);
    // The recorded screen, not where the window is now; no screen counts as the origin.
    const auto origin = [](const ManagedSlideshow& slideshow) {
        return slideshow.screen ? slideshow.screen->frame().topLeft() : QPoint(0, 0);
    };
    std::stable_sort(order.begin(), order.end(), [&](const ManagedSlideshow& a, const ManagedSlideshow& b) {
        const QPoint pa = origin(a);
        const QPoint pb = origin(b);
        if (pa.x() != pb.x())
            return pa.x() < pb.x();
        return pa.y() < pb.y(); // y grows downwards: the higher screen first
    });
    if (const auto first = m_settings.firstMonitorScreenID()) {
        const auto lead = std::find_if(order.begin(), order.end(), [&](const ManagedSlideshow& slideshow) {
            return slideshow.screen && slideshow.screen->displayNumber() == *first;
        });
        if (lead != order.end())
            std::rotate(order.begin(), lead, lead + 1);
    }
    return order;
}

bool PhasedAdvance::isLead(const SlideshowViewModel& viewModel) const
{
    const auto pass = order();
    if (pass.empty())
        return false;
    // A paused screen or a collage wall has no slide timer: were it to lead, no pass would
    // ever start and every screen would stop. The first screen whose timer runs leads.
    const auto lead = std::find_if(pass.begin(), pass.end(),
                                   [](const ManagedSlideshow& slideshow) { return slideshow.viewModel->hasSlideTimer(); });
    return (lead == pass.end() ? pass.front() : *lead).id == viewModel.id();
}

double PhasedAdvance::step(int count, double interval) const
{
    if (count < 2)
        return 0;
    const double share = interval / static_cast<double>(count);
    return m_settings.phaseDelayDivideEvenly() ? share : std::min(share, m_settings.phaseDelay());
}

void PhasedAdvance::advance(SlideshowViewModel& sender)
{
    cancel();
    std::vector<ManagedSlideshow> pass = order();
    // The pass starts at the sender: the screens before it in order have no running timer.
    const auto start = std::find_if(pass.begin(), pass.end(),
                                    [&](const ManagedSlideshow& slideshow) { return slideshow.id == sender.id(); });
    if (start != pass.end())
        pass.erase(pass.begin(), start);
    if (pass.size() < 2) {
        sender.next(Advance::automatic);
        return;
    }
    const double seconds = step(static_cast<int>(pass.size()), sender.slideDuration());
    pass.front().viewModel->next(Advance::automatic);
    for (std::size_t position = 1; position < pass.size(); ++position) {
        std::weak_ptr<SlideshowViewModel> weakViewModel = pass[position].viewModel;
        // The timer goes with this object, so `this` outlives every call.
        m_pending.push_back(m_scheduler.schedule(
            platform::Seconds(seconds * static_cast<double>(position)), platform::Repeat::once,
            [this, weakViewModel] {
                const auto viewModel = weakViewModel.lock();
                if (!viewModel || !m_registry.record(viewModel->id()))
                    return;
                // Paused meanwhile, or no longer showing single photos: skipped this pass.
                if (viewModel->isPaused() || !viewModel->hasSlideTimer())
                    return;
                viewModel->next(Advance::automatic);
            }));
    }
}

} // namespace engine
