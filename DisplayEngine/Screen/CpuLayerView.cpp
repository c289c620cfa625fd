#include "DisplayEngine/Screen/CpuLayerView.h"

#include <QPainter>

namespace engine {

CpuLayerView::CpuLayerView(LayerBands& bands, LayersSource layers, QWidget* parent)
    : QWidget(parent), m_compositor(bands), m_layers(std::move(layers))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CpuLayerView::setBackground(QColor background)
{
    m_background = background;
    update();
}

void CpuLayerView::paintEvent(QPaintEvent*)
{
    m_layers(m_frame);
    QPainter painter(this);
    if (!m_compositor.drawFrame(painter, rect(), m_background, m_frame)) {
        // A device that is not an image in memory (a grab into a pixmap), or a layer the compositor
        // does not take: the same frame by Qt.
        ++m_framesDrawnByQt;
        painter.fillRect(rect(), m_background);
        for (const MovingLayer& layer : m_frame)
            m_compositor.drawLayer(painter, layer);
    }
    // The pictures are not held past their frame.
    m_frame.clear();
}

} // namespace engine
