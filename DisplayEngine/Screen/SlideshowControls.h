#pragma once

#include "DisplayEngine/Core/Tag.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace engine {

class CollageSlideshowSettingsStore;
class SlideshowViewModel;
class SlideshowViewRouting;
struct ViewServices;

// The on-screen controls of a slideshow window for a host outside kiosk mode, made by the
// factory its services carry (neither program's host shows them, so the screen does not
// link them); the view lays them over its content and shows them with the model's
// `showControls`.
class SlideshowControls : public QWidget {
public:
    using QWidget::QWidget;

    // Fades to fully shown or hidden; the controls take the pointer only while shown.
    virtual void setShown(bool shown) = 0;
    // The tags of the photo on screen and the zoom floor, as the slideshow view sees them.
    virtual void setCurrentImageTags(std::vector<Tag> tags) = 0;
    virtual void setMinimumZoomLevel(double level) = 0;
};

// What a window's controls are made of: its model, routing and walls' settings, the zoom floor,
// its services, what the close and help buttons run, and the view they lie over.
using SlideshowControlsFactory = std::function<SlideshowControls*(
    SlideshowViewModel& viewModel, SlideshowViewRouting* routing, CollageSlideshowSettingsStore& collageSettings,
    double minimumZoomLevel, const ViewServices& services, std::function<void()> onCloseSlideshow,
    std::function<void()> onShowHelp, QWidget* parent)>;

} // namespace engine
