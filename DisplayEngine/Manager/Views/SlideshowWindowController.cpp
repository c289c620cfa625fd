#include "DisplayEngine/Manager/Views/SlideshowWindowController.h"

#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Screen/SlideshowView.h"
#include "Platform/DisplayConnection.h"
#include "Platform/WindowHints.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace engine {

namespace {
constexpr QSize titledMinimum{800, 600};

QScreen* liveScreen(const ScreenRef& screen)
{
    const auto live = std::dynamic_pointer_cast<const LiveScreenHandle>(screen);
    if (live)
        return live->screen();
    // A handle the manager made elsewhere still names its screen by its identity.
    if (screen) {
        for (QScreen* candidate : QGuiApplication::screens()) {
            if (ScreenHandle::identityOf(*candidate) == screen->identity())
                return candidate;
        }
    }
    return nullptr;
}
} // namespace

SlideshowWindowController::SlideshowWindowController(SlideshowViewModel& viewModel, const QUuid& slideshowId,
                                                     ScreenRef screen, SlideshowManager& manager,
                                                     std::shared_ptr<SlideshowViewRouting> routing,
                                                     ViewServices services,
                                                     std::shared_ptr<platform::WindowHints> hints,
                                                     std::shared_ptr<platform::ThreadTaskQueue> memoryPages,
                                                     std::shared_ptr<platform::WindowsShownInTurn> inTurn)
    : m_viewModel(viewModel), m_routing(std::move(routing)), m_hints(std::move(hints)),
      m_memoryPages(std::move(memoryPages)), m_inTurn(std::move(inTurn))
{
    const bool kiosk = services.kiosk;
    platform::NotificationCenter& notifications = services.notifications;
    // The manager owns this controller through its record, so it outlives the window.
    m_window = std::make_unique<SlideshowWindow>(kiosk ? SlideshowWindow::Kind::kiosk : SlideshowWindow::Kind::titled,
                                                 [&manager] { return manager.globalSettings().escBehavior(); },
                                                 notifications, *m_hints);
    m_window->setSlideshowId(slideshowId);

    m_view = new SlideshowView(viewModel, m_routing.get(), manager.collageSettings(), std::move(services),
                               m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    if (!kiosk)
        m_view->setMinimumSize(titledMinimum);

    QScreen* given = liveScreen(screen);
    if (kiosk) {
        m_screen = given ? given : QGuiApplication::primaryScreen();
        return;
    }
    if (given) {
        // The frame, title bar included, covers the screen; the margins are known once the
        // platform window exists (a window manager may only tell them later).
        m_window->setScreen(given);
        m_window->winId();
        const QMargins frame = m_window->windowHandle() ? m_window->windowHandle()->frameMargins() : QMargins();
        m_window->setGeometry(given->geometry().marginsRemoved(frame));
    } else if (QScreen* main = QGuiApplication::primaryScreen()) {
        m_window->move(main->geometry().center() - m_window->rect().center());
    }
    // Each view model posts once for itself, so a window that toggled at every post would
    // toggle as many times as slideshows toggled together.
    m_toggleFullScreen = notifications.observe(
        slideshow_notification::toggleFullScreen, [this, slideshowId](const nlohmann::json& userInfo) {
            const auto named = slideshow_notification::slideshowId(userInfo);
            if (named && *named != slideshowId)
                return;
            if (m_window->isFullScreen())
                m_window->showNormal();
            else
                m_window->showFullScreen();
        });
    QObject::connect(m_window.get(), &SlideshowWindow::fullScreenChanged, m_window.get(),
                     [this](bool fullScreen) { m_viewModel.setFullScreen(fullScreen); });
}

SlideshowWindowController::~SlideshowWindowController()
{
    m_toggleFullScreen.reset();
    QObject::disconnect(m_screenGeometry);
    QObject::disconnect(m_windowScreen);
    stopMakingMemoryPresent();
    if (m_inTurn)
        m_inTurn->forget(*m_window);
    platform::DisplayConnection::letFramesSettle();
    m_window->hide();
}

void SlideshowWindowController::coverScreen()
{
    if (m_screen)
        m_hints->showFullScreenOn(*m_window, *m_screen);
}

// The frame was set for the screen as it was; a change of resolution or arrangement, or a
// move to another screen when its own went away, would leave the window short of its screen.
void SlideshowWindowController::followScreen()
{
    QObject::disconnect(m_screenGeometry);
    if (m_screen)
        m_screenGeometry = QObject::connect(m_screen, &QScreen::geometryChanged, m_window.get(), [this] { coverScreen(); });
    if (!m_windowScreen && m_window->windowHandle()) {
        m_windowScreen = QObject::connect(m_window->windowHandle(), &QWindow::screenChanged, m_window.get(),
                                          [this](QScreen* now) {
                                              if (!now || now == m_screen)
                                                  return;
                                              // A window manager may show the window elsewhere
                                              // for a moment as it maps it: while its own screen
                                              // is there, the window goes back over it.
                                              if (m_screen && QGuiApplication::screens().contains(m_screen.data())) {
                                                  coverScreen();
                                                  return;
                                              }
                                              m_screen = now;
                                              followScreen();
                                              coverScreen();
                                          });
    }
}

void SlideshowWindowController::makeMemoryPresent()
{
    if (m_memory == Memory::coming)
        return;
    m_memory = Memory::present;
    // Only where the backing store makes its memory as it is sized, before any paint: on X and
    // offscreen. A Wayland store makes its buffers at its first paint and draws into another
    // whenever the compositor still reads the last one: no memory is known ahead.
    const QString platform = QGuiApplication::platformName();
    if (!m_memoryPages || !m_screen || m_window->isVisible()
        || (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen")))
        return;
    // Made and sized for its screen, not shown: the memory of its picture exists from here on.
    m_window->setScreen(m_screen);
    m_window->setGeometry(m_screen->geometry());
    m_window->winId();
    QBackingStore* store = m_window->backingStore();
    if (!store)
        return;
    store->resize(m_window->size());
    const QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* picture = static_cast<const QImage*>(device);
    m_memory = Memory::coming;
    // The store keeps this memory while the window stays hidden and the window lives; closing
    // or destroying the window lets go of it first.
    m_pages = std::make_unique<platform::MemoryPages>(*m_memoryPages, picture->constBits(), static_cast<std::size_t>(picture->sizeInBytes()),
                                                      m_window.get(), [this] {
                                                          m_pages.reset();
                                                          m_memory = Memory::present;
                                                          if (m_raiseWanted)
                                                              raiseWithoutActivating();
                                                      });
}

void SlideshowWindowController::stopMakingMemoryPresent()
{
    m_pages.reset();
    if (m_memory == Memory::coming)
        m_memory = Memory::fresh;
}

void SlideshowWindowController::raiseWithoutActivating()
{
    if (m_window->kind() == SlideshowWindow::Kind::kiosk) {
        m_raiseWanted = true;
        if (m_memory != Memory::present)
            makeMemoryPresent();
        if (m_memory == Memory::coming)
            return;
        if (m_inTurn && !m_window->isVisible()) {
            m_inTurn->ask(*m_window, [this] {
                coverScreen();
                followScreen();
                m_window->raise();
            });
            return;
        }
        coverScreen();
        followScreen();
    } else if (!m_window->isVisible()) {
        m_window->show();
    }
    m_window->raise();
}

void SlideshowWindowController::showWindow()
{
    if (m_window->kind() == SlideshowWindow::Kind::kiosk) {
        raiseWithoutActivating();
        return;
    }
    if (m_viewModel.isFullScreen())
        m_window->showFullScreen();
    else
        m_window->show();
}

void SlideshowWindowController::raiseAndActivate()
{
    showWindow();
    m_window->raise();
    m_window->activateWindow();
}

void SlideshowWindowController::putAway()
{
    m_raiseWanted = false;
    if (m_inTurn)
        m_inTurn->forget(*m_window);
    m_window->hide();
}

void SlideshowWindowController::close()
{
    m_raiseWanted = false;
    stopMakingMemoryPresent();
    if (m_inTurn)
        m_inTurn->forget(*m_window);
    platform::DisplayConnection::letFramesSettle();
    m_window->close();
}

ScreenRef SlideshowWindowController::currentScreen() const
{
    QScreen* screen = m_window->windowHandle() ? m_window->windowHandle()->screen() : m_window->screen();
    return screen ? std::make_shared<LiveScreenHandle>(screen) : nullptr;
}

const QWindow* SlideshowWindowController::window() const { return m_window->windowHandle(); }

} // namespace engine
