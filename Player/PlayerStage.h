#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

namespace player {

// One screen the show uses, in the order of the system's screen list.
struct PlayerScreen {
    QString name;
    QRect geometry;
    double devicePixelRatio = 1;

    bool operator==(const PlayerScreen&) const = default;
};

// The picture on one screen in the classic style: a photo or a video frame shown whole.
class PlayerSurface {
public:
    virtual ~PlayerSurface() = default;
    // A null image shows black. Showing an image ends the holding picture.
    virtual void showImage(const QImage& image) = 0;
    // The holding picture instead of the show, while the bundle cannot be reached.
    virtual void showHolding() = 0;
    // Its window covers its screen and has drawn: what it takes the place of may go.
    virtual bool isShown() const { return true; }
    // Out of sight, kept with its picture for the show's return to it.
    virtual void putAway() {}
    // In front on its screen again; the first one also takes the keyboard.
    virtual void bringBack(bool first) { (void)first; }
};

// What the show asks of the windowing side; the views give windows, tests give fakes.
class PlayerStage {
public:
    virtual ~PlayerStage() = default;
    // A full-screen window on the screen, in front; the first one also takes the keyboard.
    // Destroying the surface closes its window.
    virtual std::unique_ptr<PlayerSurface> makeSurface(const PlayerScreen& screen, bool first) = 0;
    // An invisible key window while the engine's walls (which ignore keys) fill the screens.
    virtual void installKeyCatcher() = 0;
    virtual void removeKeyCatcher() = 0;
};

} // namespace player
