#pragma once

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <qpa/qplatformnativeinterface.h>

#include <optional>
#include <vector>

namespace testing_support {

struct ScreenLayout {
    QString name;
    // In points; a screen of 960 x 540 points at a ratio of 2 is a 1080p screen at 200 %.
    QRect frame;
    double pixelRatio = 1;
};

namespace offscreen_detail {
using Get = QJsonObject (*)(QPlatformNativeInterface*);
using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
inline std::optional<std::pair<Get, Set>> hooks()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return std::nullopt;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto get = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
    auto set = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
    if (!get || !set)
        return std::nullopt;
    return std::pair{get, set};
}
} // namespace offscreen_detail

// Qt's offscreen platform changes its screens at run time through a private hook: screens
// keep their names, a missing name is unplugged and a new one plugged in.
inline bool setOffscreenScreens(const std::vector<ScreenLayout>& layout)
{
    const auto hooks = offscreen_detail::hooks();
    if (!hooks)
        return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QJsonObject configuration = hooks->first(native);
    QJsonArray screens;
    for (const ScreenLayout& screen : layout) {
        screens.append(QJsonObject{{"name", screen.name},
                                   {"x", screen.frame.x()},
                                   {"y", screen.frame.y()},
                                   {"width", screen.frame.width()},
                                   {"height", screen.frame.height()},
                                   {"logicalDpiX", 96},
                                   {"logicalDpiY", 96},
                                   {"dpr", screen.pixelRatio}});
    }
    configuration["screens"] = screens;
    hooks->second(configuration, native);
    return true;
}

// The offscreen screens of one test, those the program had put back after it.
class ScopedOffscreenScreens {
public:
    explicit ScopedOffscreenScreens(const std::vector<ScreenLayout>& layout)
    {
        if (const auto hooks = offscreen_detail::hooks()) {
            m_previous = hooks->first(QGuiApplication::platformNativeInterface());
            m_applied = setOffscreenScreens(layout);
        }
    }
    ~ScopedOffscreenScreens()
    {
        if (const auto hooks = offscreen_detail::hooks(); hooks && m_applied)
            hooks->second(m_previous, QGuiApplication::platformNativeInterface());
    }
    ScopedOffscreenScreens(const ScopedOffscreenScreens&) = delete;
    ScopedOffscreenScreens& operator=(const ScopedOffscreenScreens&) = delete;
    bool applied() const { return m_applied; }

private:
    QJsonObject m_previous;
    bool m_applied = false;
};

} // namespace testing_support
