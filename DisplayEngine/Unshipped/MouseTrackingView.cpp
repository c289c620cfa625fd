/*
 * Passes pointer moves over the widget to a callback, always with true, and brings its window
 * forward on entry when several slideshows run. An empty callback is skipped.
 */
#include "DisplayEngine/Unshipped/MouseTrackingView.h"

#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QMouseEvent>

namespace engine {

MouseTrackingView::MouseTrackingView(MouseMoved onMouseMoved, QWidget* parent)
    : QWidget(parent), m_onMouseMoved(std::move(onMouseMoved))
{
    // Movement is reported without a button held.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void MouseTrackingView::setViewModel(SlideshowViewModel* viewModel) { m_viewModel = viewModel; }

void MouseTrackingView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (m_onMouseMoved)
        m_onMouseMoved(true);
}

void MouseTrackingView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The guarded pointer turns null once the view model is destroyed, so entering afterwards
    // activates nothing.
    const SlideshowRouting* manager = m_viewModel ? m_viewModel->manager() : nullptr;
    if (manager && manager->activeSlideshowCount() >= 2)
        window()->activateWindow();
}

} // namespace engine
