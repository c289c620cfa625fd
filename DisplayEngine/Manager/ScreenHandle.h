#pragma once

#include <QPointer>
#include <QScreen>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// What the platform tells of one connected screen, enough to tell it from the others.
struct ScreenFacts {
    QString name;
    QString manufacturer;
    QString model;
    QString serialNumber;
    QRect geometry;
};

// One connected screen as the manager sees it: its identity and a stable number made from it,
// where it lies on the desktop and its name. Two handles name the same screen when their
// identities are equal, whatever order the platform lists screens in.
class ScreenHandle {
public:
    virtual ~ScreenHandle() = default;
    // The connector name ("DP-1", "HDMI-2", …) where no other screen has it; otherwise the name
    // with the monitor's maker, model and serial, and where even these are alike (two monitors
    // of one model without serials, names the platform leaves empty or gives every screen) also
    // its place and size on the desktop, and last its rank among screens alike in all of that.
    // Stable across runs and re-plugs.
    virtual QString identity() const = 0;
    // A stable 32-bit number derived from the identity.
    std::uint32_t displayNumber() const { return displayNumberForName(identity()); }
    // Global desktop coordinates; y grows downwards, so a higher screen has a smaller y.
    virtual QRect frame() const = 0;
    virtual QString name() const = 0;

    bool sameScreen(const ScreenHandle& other) const { return identity() == other.identity(); }
    static std::uint32_t displayNumberForName(const QString& connectorName);
    // The identity of each of `screens` among them, in the same order.
    static std::vector<QString> identities(const std::vector<ScreenFacts>& screens);
    static ScreenFacts facts(const QScreen& screen);
    // The identity of a live screen among the application's screens now.
    static QString identityOf(const QScreen& screen);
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
    QString identity() const override { return m_identity; }
    QRect frame() const override;
    QString name() const override { return m_name; }
    QScreen* screen() const { return m_screen.data(); }

private:
    QPointer<QScreen> m_screen;
    QString m_name;
    QString m_identity;
    mutable QRect m_lastFrame;
};

// A screen that is only a rectangle, for headless runs. Alone it is known by its name;
// `FakeScreens` tells alike ones apart as the live screens are.
class FakeScreenHandle final : public ScreenHandle {
public:
    FakeScreenHandle(QString name, QRect frame, QString model = {}, QString serialNumber = {})
        : m_name(std::move(name)), m_frame(frame), m_model(std::move(model)), m_serialNumber(std::move(serialNumber)),
          m_identity(m_name) {}
    QString identity() const override { return m_identity; }
    QRect frame() const override { return m_frame; }
    QString name() const override { return m_name; }
    void setFrame(QRect frame) { m_frame = frame; }
    ScreenFacts facts() const { return {m_name, {}, m_model, m_serialNumber, m_frame}; }
    void setIdentity(QString identity) { m_identity = std::move(identity); }

private:
    QString m_name;
    QRect m_frame;
    QString m_model;
    QString m_serialNumber;
    QString m_identity;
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
    explicit FakeScreens(std::vector<std::shared_ptr<FakeScreenHandle>> screens) { setScreens(std::move(screens)); }
    std::vector<ScreenRef> screens() const override { return {m_screens.begin(), m_screens.end()}; }
    ScreenRef mainScreen() const override { return m_screens.empty() ? nullptr : m_screens.front(); }
    void setScreens(std::vector<std::shared_ptr<FakeScreenHandle>> screens);
    const std::vector<std::shared_ptr<FakeScreenHandle>>& fakeScreens() const { return m_screens; }

private:
    std::vector<std::shared_ptr<FakeScreenHandle>> m_screens;
};

} // namespace engine
