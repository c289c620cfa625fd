#pragma once

#include "DisplayEngine/Screen/LayerCompositor.h"
#include "DisplayEngine/Screen/MovingLayer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace engine {

// The moving photo layers drawn by the processor in one pass over the window's image: the
// background and every layer, each row written once (LayerCompositor::drawFrame), in place of
// filling the window and then blending each layer over all of it. Shown over both layers only
// while they move; opaque, so Qt paints nothing of what lies under it.
class CpuLayerView final : public QWidget {
    Q_OBJECT
public:
    // What a frame shows over the background: the layers in order, the last on top, read into
    // the list it is handed as each frame is painted.
    using LayersSource = std::function<void(std::vector<MovingLayer>&)>;

    // Draws on the threads of `bands`, which outlive the view.
    CpuLayerView(LayerBands& bands, LayersSource layers, QWidget* parent = nullptr);

    // Sets the background and paints the next frame.
    void setBackground(QColor background);
    // How many frames went to Qt because the compositor did not take them (tests, benchmarks).
    int framesDrawnByQt() const { return m_framesDrawnByQt; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LayerCompositor m_compositor;
    QColor m_background = Qt::black;
    LayersSource m_layers;
    std::vector<MovingLayer> m_frame; // kept for its room, so that a frame allocates nothing; empty between frames
    int m_framesDrawnByQt = 0;
};

} // namespace engine
