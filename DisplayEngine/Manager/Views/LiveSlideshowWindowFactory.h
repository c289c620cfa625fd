#pragma once

#include "DisplayEngine/Manager/SlideshowWindowFactory.h"
#include "DisplayEngine/Manager/Views/EngineProcess.h"

#include <memory>

namespace platform {
class WindowsShownInTurn;
}

namespace engine {

class LiveSlideshowViewRouting;
class SlideshowManager;

// Opens a real window for every slideshow the manager starts, whose view reaches that same
// manager through one live routing handle, and whose views use the process's services (with
// the controls it holds, which a host outside kiosk mode gives; neither program does). The
// programs' start-up installs it:
//   manager->setWindowFactory(std::make_shared<LiveSlideshowWindowFactory>(*manager, process));
class LiveSlideshowWindowFactory final : public SlideshowWindowFactory {
public:
    LiveSlideshowWindowFactory(SlideshowManager& manager, EngineProcess process);
    ~LiveSlideshowWindowFactory() override;

    std::unique_ptr<SlideshowWindowControlling> makeWindow(SlideshowViewModel& viewModel, const QUuid& id,
                                                           ScreenRef screen) override;
    LiveSlideshowViewRouting& routing() const { return *m_routing; }

private:
    SlideshowManager& m_manager;
    EngineProcess m_process;
    // Shared with every window made, which keeps it should the factory be replaced.
    std::shared_ptr<LiveSlideshowViewRouting> m_routing;
    std::shared_ptr<platform::WindowsShownInTurn> m_inTurn;
};

} // namespace engine
