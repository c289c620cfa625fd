/*
 * Keeps one content widget stretched over the whole view and routes wheel events by the scroll
 * setting.
 */
#include "DisplayEngine/Unshipped/ScrollableView.h"

#include <QWheelEvent>

namespace engine {

ScrollableView::ScrollableView(QWidget* parent)
    : QWidget(parent)
{
}

void ScrollableView::setContent(QWidget* content)
{
    // Setting the same widget again must stop here, or the delete below would destroy it. Null
    // just removes the old content.
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        m_content->show();
    }
}

void ScrollableView::wheelEvent(QWheelEvent* event)
{
    const auto rule = m_scrollEnabled ? ScrollRule::containerEnabled : ScrollRule::containerDisabled;
    // An event not consumed is ignored, so Qt offers it to the parent.
    if (routeScroll(m_handling, rule, scrollingDelta(*event), isZoomModifierHeld(*event)) == ScrollOutcome::consumed)
        event->accept();
    else
        event->ignore();
}

void ScrollableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

} // namespace engine
