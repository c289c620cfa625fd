#pragma once

#include "DisplayEngine/Collage/CollageMirroring.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/TransitionTypes.h"
#include "DisplayEngine/Core/MultiScreenTypes.h"
#include "DisplayEngine/Core/RoutedCommand.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace engine {

class CollageCoordinator;

// What a slideshow view and its controls ask of the manager that runs every screen: the
// routed commands (the manager decides, by control scope, which screens they reach), the
// focus, the scope and the two short notices. Each view is handed one; the live one wraps the
// slideshow manager, tests hand a recorder. Main thread only.
class SlideshowViewRouting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QUuid> focusedSlideshowId() const = 0;
    virtual ControlScope controlScope() const = 0;
    virtual int activeSlideshowCount() const = 0;
    virtual std::optional<QString> scopeChangeMessage() const = 0;
    virtual std::optional<QString> filterChangeMessage() const = 0;
    // The one coordinator every collage wall mirrors through, and this slideshow's part in it.
    virtual CollageCoordinator* collageCoordinator() = 0;
    virtual CollageRole collageRole(const QUuid& slideshow) const = 0;

    using Command = RoutedCommand;
    // Applies the command to the sender alone, to every slideshow or mirrored, by scope.
    virtual void route(RoutedCommand command, SlideshowViewModel& sender) = 0;
    virtual void setTransitionStyle(TransitionStyle style, SlideshowViewModel& sender) = 0;
    // Announces a filter already stored (the notice); stores nothing itself.
    virtual void setImageFilter(ImageFilter filter) = 0;
    virtual void setControlScope(ControlScope scope, const QUuid& sender) = 0;
    virtual void setDisplayMode(bool collage, CollageLayout layout, SlideshowViewModel& sender) = 0;
    // Pauses those of the slideshows the scope reaches from the sender that are playing, and
    // answers their ids.
    virtual std::vector<QUuid> pausePlayingSlideshows(SlideshowViewModel& sender) = 0;
    // Resumes those of the given slideshows that still run and are paused.
    virtual void resumeSlideshows(const std::vector<QUuid>& ids) = 0;

    // The flow orientation the sender's wall follows, and its own when it overrides the
    // shared one; choosing one lets the manager decide which of the two changes.
    virtual FlowOrientation flowOrientation(const SlideshowViewModel& sender) const = 0;
    virtual std::optional<FlowOrientation> flowOrientationOverride(const SlideshowViewModel& sender) const = 0;
    virtual void setFlowOrientation(FlowOrientation orientation, SlideshowViewModel& sender) = 0;
    // Opens one more slideshow on the first screen without one (else the main screen).
    virtual void startSlideshow(SlideshowViewModel::StartRequest request) = 0;

signals:
    // Focus, scope, count or a notice changed.
    void changed();
};

} // namespace engine
