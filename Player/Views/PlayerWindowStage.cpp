#include "Player/Views/PlayerWindowStage.h"

#include "Platform/WindowsShownInTurn.h"

#include <QGuiApplication>
#include <QScreen>

namespace player {

PlayerWindowStage::PlayerWindowStage(PlayerWindowServices services, std::optional<engine::OpenedBundleBranding> branding,
                                     QImage logo)
    : m_services(services), m_branding(std::move(branding)), m_logo(std::move(logo)),
      m_inTurn(std::make_shared<platform::WindowsShownInTurn>())
{
}

PlayerWindowStage::~PlayerWindowStage() = default;

std::vector<PlayerScreen> PlayerWindowStage::currentScreens()
{
    std::vector<PlayerScreen> screens;
    for (const auto* screen : QGuiApplication::screens())
        screens.push_back({screen->name(), screen->geometry(), screen->devicePixelRatio()});
    return screens;
}

QScreen* PlayerWindowStage::screenNamed(const QString& name)
{
    for (auto* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

std::unique_ptr<PlayerSurface> PlayerWindowStage::makeSurface(const PlayerScreen& screen, bool first)
{
    // At the show's start nothing covers the screens yet and the windows come up together, before
    // its first picture: one per turn, the 4K window's first picture came a second into the show
    // and held the main thread for up to 0.7 s on two busy cores. Over the walls, one per turn.
    if (first)
        m_comingUpInTurn = m_services.group.leader() != nullptr;
    auto window = std::make_unique<PlayerWindow>(m_services, m_inTurn);
    window->setHoldingContent(m_branding, m_logo);
    window->comeUpOn(screenNamed(screen.name), first, m_comingUpInTurn);
    std::erase_if(m_windows, [](const QPointer<PlayerWindow>& made) { return made.isNull(); });
    m_windows.emplace_back(window.get());
    return window;
}

void PlayerWindowStage::installKeyCatcher()
{
    if (!m_keyCatcher) {
        m_keyCatcher = std::make_unique<KeyInterceptingWindow>(m_services);
        m_keyCatcher->setWindowOpacity(0);
        m_keyCatcher->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_keyCatcher->setGeometry(0, 0, 1, 1);
        // On every workspace, like the walls, so the keys work wherever the service is shown;
        // no task of its own beside theirs.
        platform::WindowHints& hints = m_services.hints;
        hints.keepAboveOnEveryWorkspace(*m_keyCatcher);
        hints.setListed(*m_keyCatcher, false);
        m_keyCatcher->show();
    }
    m_keyCatcher->raise();
    // Window managers keep a full-screen window over their panels only while it holds the
    // keyboard: the walls' first window takes it where there is one. The keys reach the player
    // from any of its windows.
    if (!m_services.group.activateLeader())
        m_keyCatcher->activateWindow();
}

void PlayerWindowStage::removeKeyCatcher() { m_keyCatcher.reset(); }

std::vector<QWidget*> PlayerWindowStage::windows() const
{
    std::vector<QWidget*> shown;
    for (const auto& window : m_windows) {
        if (auto* made = window.data(); made != nullptr && !made->isHidden())
            shown.push_back(made);
    }
    return shown;
}

} // namespace player
