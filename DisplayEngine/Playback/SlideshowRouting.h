#pragma once

#include <QObject>
#include <QUuid>

#include <filesystem>

class QScreen;

namespace engine {

class SlideshowViewModel;

// What a view model and its views ask of the manager that runs them: where timer ticks and
// manual steps go (so linked, mirrored and phased screens can follow), the photo claims every
// screen shares, and what is known about the other running slideshows. The manager
// implements it; a view model reaches it only through the handle it was given, so headless
// tests can hand it a manager of their own. Main thread only.
class SlideshowRouting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Where every slide-timer tick arrives; decides which screens advance.
    virtual void slideshowTimerFired(SlideshowViewModel& viewModel) = 0;
    // A manual step back or forward sent from one slideshow.
    virtual void previousImage(SlideshowViewModel& sender) = 0;
    virtual void nextImage(SlideshowViewModel& sender) = 0;

    // Whether screens avoid showing a photo another screen shows.
    virtual bool avoidsDuplicates() const = 0;
    // True when the photo was free and now belongs to `slideshow`; false when any slideshow
    // (this one included) holds it already.
    virtual bool claimImage(const std::filesystem::path& photo, const QUuid& slideshow) = 0;
    // Only the slideshow's own claim is given up.
    virtual void releaseImage(const std::filesystem::path& photo, const QUuid& slideshow) = 0;
    virtual void releaseAllImages(const QUuid& slideshow) = 0;
    // Whether some slideshow holds the photo now; nothing is claimed.
    virtual bool isImageClaimed(const std::filesystem::path& photo) const = 0;
    // How many other slideshows show the photo `slideshow` shows now and take their next step
    // after it: screens that all start on one photo take the photos after it in that order.
    virtual int slideshowsSteppingAfterOnItsPhoto(const QUuid& slideshow) const = 0;

    virtual int activeSlideshowCount() const = 0;
    // The screen the slideshow was opened on; null when none was recorded or it is not running.
    virtual QScreen* screen(const QUuid& slideshow) const = 0;
};

} // namespace engine
