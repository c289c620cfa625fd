#pragma once

#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/MediaViews/ItemViewServices.h"
#include "DisplayEngine/MediaViews/SlideshowGestureState.h"
#include "DisplayEngine/MediaViews/SlideshowItemInteraction.h"
#include "Platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace engine {

class SlideshowViewModel;
class TagManager;

// What the three slideshow item views share: the pointer handling (clicks, drags, pinches),
// the host's context menu with its tag sheets, and the link to the view model.
class SlideshowItemView : public QWidget {
    Q_OBJECT

public:
    SlideshowItemView(ImageItem item, SlideshowViewModel& viewModel, std::shared_ptr<SlideshowGestureState> gestureState,
                      double minimumZoomLevel, TagManager* tagManager, ItemViewServices services,
                      QWidget* parent = nullptr);
    ~SlideshowItemView() override;

    const ImageItem& imageItem() const { return m_item; }
    SlideshowItemInteraction& interaction() { return m_interaction; }
    SlideshowViewModel& viewModel() const { return m_viewModel; }
    // The display filter every item view follows, from "displayImageFilter".
    ImageFilter imageFilter() const { return m_imageFilter; }

protected:
    // Called after the view model published a change of zoom, offset or settings.
    virtual void viewModelChanged() { update(); }
    virtual void imageFilterChanged() { update(); }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

    const ItemViewServices& services() const { return m_services; }

    ImageItem m_item;

private:
    void presentRequestedSheet();

    ItemViewServices m_services;
    SlideshowViewModel& m_viewModel;
    SlideshowItemInteraction m_interaction;
    QPointer<TagManager> m_tagManager;
    QPointF m_pressPosition;
    bool m_pressed = false;
    bool m_panning = false;
    double m_pinchScale = 1.0;
    QPointer<QObject> m_sheet;
    ImageFilter m_imageFilter = ImageFilter::none;
    platform::NotificationCenter::Observation m_filterObservation;
};

} // namespace engine
