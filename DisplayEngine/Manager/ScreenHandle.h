#pragma once

#include <QPointer>
#include <QScreen>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// One connected screen as the manager sees it: a stable number, where it lies on the
// desktop and its name. Two handles name the same screen when their numbers are equal,
// whatever order the platform lists screens in.
class ScreenHandle {
public:
    virtual ~ScreenHandle() = default;
    // A stable 32-bit number derived from the connector name ("DP-1", "HDMI-2", …).
    virtual std::uint32_t displayNumber() const = 0;
    // Global desktop coordinates; y grows downwards, so a higher screen has a smaller y.
    virtual QRect frame() const = 0;
    virtual QString name() const = 0;

    bool sameScreen(const ScreenHandle& other) const { return displayNumber() == other.displayNumber(); }
    static std::uint32_t displayNumberForName(const QString& connectorName);
};

using ScreenRef = std::shared_ptr<const ScreenHandle>;

inline bool sameScreen(const ScreenRef& a, const ScreenRef& b)
{
    return a && b ? a->sameScreen(*b) : a == b;
}

// A live screen. Once the platform drops the screen, the handle keeps answering with its
// last frame, so a slideshow keeps its place in phase order by the screen it last had.
class LiveScreenHandle final : public ScreenHandle {
public:
    explicit LiveScreenHandle(QScreen* screen);
    std::uint32_t displayNumber() const override { return m_displayNumber; }
    QRect frame() const override;
    QString name() const override { return m_name; }
    QScreen* screen() const { return m_screen.data(); }

private:
    QPointer<QScreen> m_screen;
    QString m_name;
    std::uint32_t m_displayNumber;
    mutable QRect m_lastFrame;
};

// A screen that is only a rectangle, for headless runs.
class FakeScreenHandle final : public ScreenHandle {
public:
    FakeScreenHandle(QString name, QRect frame)
        : m_name(std::move(name)), m_frame(frame), m_displayNumber(displayNumberForName(m_name)) {}
    std::uint32_t displayNumber() const override { return m_displayNumber; }
    QRect frame() const override { return m_frame; }
    QString name() const override { return m_name; }
    void setFrame(QRect frame) { m_frame = frame; }

private:
    QString m_name;
    QRect m_frame;
    std::uint32_t m_displayNumber;
};

// The connected screens in the platform's order, and the main one.
class ScreenProviding {
public:
    virtual ~ScreenProviding() = default;
    virtual std::vector<ScreenRef> screens() const = 0;
    // Nothing when no screen is connected.
    virtual ScreenRef mainScreen() const = 0;
};

// The application's screens; one handle per screen for as long as the screen exists.
class LiveScreens final : public ScreenProviding {
public:
    std::vector<ScreenRef> screens() const override;
    ScreenRef mainScreen() const override;

private:
    ScreenRef handle(QScreen* screen) const;
    mutable std::vector<std::shared_ptr<LiveScreenHandle>> m_handles;
};

// A fixed list of rectangles; the first is the main screen.
class FakeScreens final : public ScreenProviding {
public:
    FakeScreens() = default;
    explicit FakeScreens(std::vector<std::shared_ptr<FakeScreenHandle>> screens) : m_screens(std::move(screens)) {}
    std::vector<ScreenRef> screens() const override { return {m_screens.begin(), m_screens.end()}; }
    ScreenRef mainScreen() const override { return m_screens.empty() ? nullptr : m_screens.front(); }
    void setScreens(std::vector<std::shared_ptr<FakeScreenHandle>> screens) { m_screens = std::move(screens); }
    const std::vector<std::shared_ptr<FakeScreenHandle>>& fakeScreens() const { return m_screens; }

private:
    std::vector<std::shared_ptr<FakeScreenHandle>> m_screens;
};

} // namespace engine
