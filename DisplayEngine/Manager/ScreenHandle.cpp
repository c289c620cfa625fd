/*
 * Tells the connected screens apart and hands them out as handles. The facts read from each screen
 * are compared across the whole list to give each one an identity, and the display number is a
 * hash of that text. A live handle takes its identity once, when built, so the provider checks it
 * against a fresh one on each request and replaces the handle when they differ. The fake provider
 * puts its rectangles through the same identity step.
 */
#include "DisplayEngine/Manager/ScreenHandle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>

namespace engine {

std::uint32_t ScreenHandle::displayNumberForName(const QString& connectorName)
{
    // FNV-1a over the UTF-8 name: the same connector gives the same number in every run.
    std::uint32_t hash = 2166136261u;
    for (const char byte : connectorName.toUtf8()) {
        // Through an unsigned byte, since char may be signed: 0xC3 would otherwise widen to
        // 0xFFFFFFC3 and change the hash. The product wraps modulo 2^32, as the hash needs.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    return hash;
}

std::vector<QString> ScreenHandle::identities(const std::vector<ScreenFacts>& screens)
{
    // Each step adds what tells screens apart only where the steps before could not.
    const QChar separator(0x1f); // keeps "a" + "bc" apart from "ab" + "c"
    const auto monitor = [&](const ScreenFacts& screen) {
        return QStringList{screen.name, screen.manufacturer, screen.model, screen.serialNumber}.join(separator);
    };
    const auto place = [&](const ScreenFacts& screen) {
        const QRect& at = screen.geometry;
        return monitor(screen) + separator
               + QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
    };
    const auto countOf = [&](const auto& key, const ScreenFacts& screen) {
        return std::count_if(screens.begin(), screens.end(), [&](const ScreenFacts& other) { return key(other) == key(screen); });
    };
    // Take two screens named DP-1 with different serials and one HDMI-2: HDMI-2 keeps its bare
    // name, the other two take name, maker, model and serial. An empty name skips the first step
    // even when it occurs once.
    std::vector<QString> result;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        const ScreenFacts& screen = screens[index];
        const auto name = [](const ScreenFacts& each) { return each.name; };
        if (!screen.name.isEmpty() && countOf(name, screen) == 1) {
            result.push_back(screen.name);
        } else if (countOf(monitor, screen) == 1) {
            result.push_back(monitor(screen));
        } else if (countOf(place, screen) == 1) {
            result.push_back(place(screen));
        } else {
            // Counts the equals earlier in the list, so two wholly alike screens end in 0 and 1,
            // and swapping them in the list swaps their identities.
            const auto before = std::count_if(screens.begin(), screens.begin() + static_cast<std::ptrdiff_t>(index),
                                              [&](const ScreenFacts& other) { return place(other) == place(screen); });
            result.push_back(place(screen) + separator + QString::number(before));
        }
    }
    return result;
}

ScreenFacts ScreenHandle::facts(const QScreen& screen)
{
    return {screen.name(), screen.manufacturer(), screen.model(), screen.serialNumber(), screen.geometry()};
}

QString ScreenHandle::identityOf(const QScreen& screen)
{
    // In the platform's order, which ranks screens alike in everything else.
    std::vector<ScreenFacts> all;
    std::size_t own = 0;
    bool listed = false;
    for (const QScreen* each : QGuiApplication::screens()) {
        if (each == &screen) {
            own = all.size();
            listed = true;
        }
        all.push_back(facts(*each));
    }
    // A screen the application does not list goes last, so `own` still indexes a valid entry.
    if (!listed) {
        own = all.size();
        all.push_back(facts(screen));
    }
    return identities(all)[own];
}

LiveScreenHandle::LiveScreenHandle(QScreen* screen)
    : m_screen(screen),
      m_name(screen ? screen->name() : QString()),
      m_identity(screen ? identityOf(*screen) : QString()),
      m_lastFrame(screen ? screen->geometry() : QRect())
{
}

QRect LiveScreenHandle::frame() const
{
    // The kept frame is refreshed only here, so once the screen is gone it is the geometry of the
    // last call, or of construction if there was none.
    if (m_screen)
        m_lastFrame = m_screen->geometry();
    return m_lastFrame;
}

ScreenRef LiveScreens::handle(QScreen* screen) const
{
    if (!screen)
        return nullptr;
    // Without this the list would grow with each re-plug. Whoever shares a dropped handle keeps it
    // alive.
    std::erase_if(m_handles, [](const auto& known) { return known->screen() == nullptr; });
    const auto found = std::find_if(m_handles.begin(), m_handles.end(),
                                    [&](const auto& known) { return known->screen() == screen; });
    // A twin plugged in beside it changes what tells the screen apart.
    if (found != m_handles.end() && (*found)->identity() == ScreenHandle::identityOf(*screen))
        return *found;
    if (found != m_handles.end())
        m_handles.erase(found);
    return m_handles.emplace_back(std::make_shared<LiveScreenHandle>(screen));
}

std::vector<ScreenRef> LiveScreens::screens() const
{
    std::vector<ScreenRef> result;
    for (QScreen* screen : QGuiApplication::screens())
        result.push_back(handle(screen));
    return result;
}

void FakeScreens::setScreens(std::vector<std::shared_ptr<FakeScreenHandle>> screens)
{
    m_screens = std::move(screens);
    std::vector<ScreenFacts> facts;
    for (const auto& screen : m_screens)
        facts.push_back(screen->facts());
    // Worked out for the whole list, since an identity depends on the others. Moving a fake screen
    // later does not renew it; setting the list again does.
    const std::vector<QString> identities = ScreenHandle::identities(facts);
    for (std::size_t index = 0; index < m_screens.size(); ++index)
        m_screens[index]->setIdentity(identities[index]);
}

ScreenRef LiveScreens::mainScreen() const { return handle(QGuiApplication::primaryScreen()); }

} // namespace engine
