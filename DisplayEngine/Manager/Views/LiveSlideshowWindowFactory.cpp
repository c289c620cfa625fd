/*
 * Builds a window controller for each slideshow, giving all of them the same routing object and
 * the same shown-in-turn object, along with the process's window hints and memory-page workers.
 * The view services are the exception: they are assembled anew for each window.
 */
#include "DisplayEngine/Manager/Views/LiveSlideshowWindowFactory.h"

#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Manager/Views/LiveSlideshowViewRouting.h"
#include "DisplayEngine/Manager/Views/SlideshowWindowController.h"

namespace engine {

// The routing is made without a QObject parent, because the shared pointers own it and a parent
// would delete it a second time.
LiveSlideshowWindowFactory::LiveSlideshowWindowFactory(SlideshowManager& manager, EngineProcess process)
    : m_manager(manager), m_process(std::move(process)), m_routing(std::make_shared<LiveSlideshowViewRouting>(manager)),
      m_inTurn(std::make_shared<platform::WindowsShownInTurn>())
{
}

LiveSlideshowWindowFactory::~LiveSlideshowWindowFactory() = default;

std::unique_ptr<SlideshowWindowControlling> LiveSlideshowWindowFactory::makeWindow(SlideshowViewModel& viewModel,
                                                                                 const QUuid& id, ScreenRef screen)
{
    // The host is asked once per window, when it opens; the views run on the process's scheduler,
    // the manager's too.
    return std::make_unique<SlideshowWindowController>(viewModel, id, std::move(screen), m_manager, m_routing,
                                                       m_process.views(), m_process.windowHints, m_process.memoryPages, m_inTurn);
}

} // namespace engine
