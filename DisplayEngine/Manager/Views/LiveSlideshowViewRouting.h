#pragma once

#include "DisplayEngine/Screen/SlideshowViewRouting.h"

namespace engine {

class SlideshowManager;

// The slideshow views' handle on the real manager: their commands go through its routing by
// control scope, and its focus, scope and notices are what they show. It lives no longer than
// the manager's windows, which the manager owns. Main thread only.
class LiveSlideshowViewRouting final : public SlideshowViewRouting {
    Q_OBJECT
public:
    explicit LiveSlideshowViewRouting(SlideshowManager& manager, QObject* parent = nullptr);

    std::optional<QUuid> focusedSlideshowId() const override;
    ControlScope controlScope() const override;
    int activeSlideshowCount() const override;
    std::optional<QString> scopeChangeMessage() const override;
    std::optional<QString> filterChangeMessage() const override;
    CollageCoordinator* collageCoordinator() override;
    CollageRole collageRole(const QUuid& slideshow) const override;
    void route(RoutedCommand command, SlideshowViewModel& sender) override;
    void setTransitionStyle(TransitionStyle style, SlideshowViewModel& sender) override;
    void setImageFilter(ImageFilter filter) override;
    void setControlScope(ControlScope scope, const QUuid& sender) override;
    void setDisplayMode(bool collage, CollageLayout layout, SlideshowViewModel& sender) override;
    std::vector<QUuid> pausePlayingSlideshows(SlideshowViewModel& sender) override;
    void resumeSlideshows(const std::vector<QUuid>& ids) override;
    FlowOrientation flowOrientation(const SlideshowViewModel& sender) const override;
    std::optional<FlowOrientation> flowOrientationOverride(const SlideshowViewModel& sender) const override;
    void setFlowOrientation(FlowOrientation orientation, SlideshowViewModel& sender) override;
    void startSlideshow(SlideshowViewModel::StartRequest request) override;

private:
    SlideshowManager& m_manager;
};

} // namespace engine
