#include "DisplayEngine/Manager/ScreenHandle.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace engine {

std::uint32_t ScreenHandle::displayNumberForName(const QString& connectorName)
{
    // FNV-1a over the UTF-8 name: the same connector gives the same number in every run.
    std::uint32_t hash = 2166136261u;
    for (const char byte : connectorName.toUtf8()) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    return hash;
}

LiveScreenHandle::LiveScreenHandle(QScreen* screen)
    : m_screen(screen),
      m_name(screen ? screen->name() : QString()),
      m_displayNumber(displayNumberForName(m_name)),
      m_lastFrame(screen ? screen->geometry() : QRect())
{
}

QRect LiveScreenHandle::frame() const
{
    if (m_screen)
        m_lastFrame = m_screen->geometry();
    return m_lastFrame;
}

ScreenRef LiveScreens::handle(QScreen* screen) const
{
    if (!screen)
        return nullptr;
    std::erase_if(m_handles, [](const auto& known) { return known->screen() == nullptr; });
    const auto found = std::find_if(m_handles.begin(), m_handles.end(),
                                    [&](const auto& known) { return known->screen() == screen; });
    if (found != m_handles.end())
        return *found;
    return m_handles.emplace_back(std::make_shared<LiveScreenHandle>(screen));
}

std::vector<ScreenRef> LiveScreens::screens() const
{
    std::vector<ScreenRef> result;
    for (QScreen* screen : QGuiApplication::screens())
        result.push_back(handle(screen));
    return result;
}

ScreenRef LiveScreens::mainScreen() const { return handle(QGuiApplication::primaryScreen()); }

} // namespace engine
