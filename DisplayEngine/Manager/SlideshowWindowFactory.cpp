/*
 * Supplies windows that draw nothing: each merely remembers the screen it was made for.
 */
#include "DisplayEngine/Manager/SlideshowWindowFactory.h"

namespace engine {

namespace {

class HeadlessWindow final : public SlideshowWindowControlling {
public:
    explicit HeadlessWindow(ScreenRef screen) : m_screen(std::move(screen)) {}
    void raiseWithoutActivating() override {}
    void showWindow() override {}
    void raiseAndActivate() override {}
    void close() override {}
    // Stays the screen given at construction, since nothing here moves the window. window() keeps
    // its null default, so no platform window ever matches one of these.
    ScreenRef currentScreen() const override { return m_screen; }

private:
    ScreenRef m_screen;
};

} // namespace

std::unique_ptr<SlideshowWindowControlling> HeadlessWindowFactory::makeWindow(SlideshowViewModel&, const QUuid&,
                                                                             ScreenRef screen)
{
    return std::make_unique<HeadlessWindow>(std::move(screen));
}

} // namespace engine
