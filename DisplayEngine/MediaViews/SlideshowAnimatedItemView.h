#pragma once

#include "DisplayEngine/MediaViews/AnimatedImageView.h"
#include "DisplayEngine/MediaViews/SlideshowItemView.h"

namespace engine {

// An animated slideshow item: the player of its format fills the view and takes the view
// model's zoom, pan and scaling mode; the view adds the shared pointer handling and the
// double-click zoom.
class SlideshowAnimatedItemView : public SlideshowItemView {
    Q_OBJECT

public:
    AnimatedImageView& player() const { return *m_player; }
    // The pan handed to the player: the gesture offset counts only when filling.
    QSizeF animatedContentOffset() const;
    // For a view made ahead of its turn and kept hidden: its frames are decoded now, at its
    // size, and it stays on its first frame until `play`.
    void decodeAhead();
    void play();

protected:
    SlideshowAnimatedItemView(AnimatedImageView* player, ImageItem item, SlideshowViewModel& viewModel,
                              std::shared_ptr<SlideshowGestureState> gestureState, double minimumZoomLevel,
                              TagManager* tagManager, ItemViewServices services, QWidget* parent);

    void viewModelChanged() override;
    void imageFilterChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A child of this view, so it lives exactly as long.
    AnimatedImageView* m_player;
};

class SlideshowGIFView final : public SlideshowAnimatedItemView {
    Q_OBJECT
public:
    SlideshowGIFView(ImageItem item, SlideshowViewModel& viewModel, std::shared_ptr<SlideshowGestureState> gestureState,
                     double minimumZoomLevel, TagManager* tagManager, const ItemViewServices& services,
                     QWidget* parent = nullptr);
};

class SlideshowWebPView final : public SlideshowAnimatedItemView {
    Q_OBJECT
public:
    SlideshowWebPView(ImageItem item, SlideshowViewModel& viewModel, std::shared_ptr<SlideshowGestureState> gestureState,
                      double minimumZoomLevel, TagManager* tagManager, const ItemViewServices& services,
                      QWidget* parent = nullptr);
};

} // namespace engine
