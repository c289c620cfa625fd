#pragma once

#include "DisplayEngine/Screen/GpuLayerRenderer.h"

#include <QOpenGLWidget>

#include <vector>

namespace engine {

// The moving photo layers drawn by the graphics processor: a surface over both layers with the
// window's own OpenGL context, shown only while they move. Qt composes it with the window's
// other widgets, so what stays still is not drawn again frame after frame.
class GpuLayerView final : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit GpuLayerView(QWidget* parent = nullptr);
    ~GpuLayerView() override;

    // Whether moving layers go to the graphics processor on this machine: only where OpenGL
    // draws in hardware (a software rasteriser is slower than the processor's own route).
    // ORVELLA_LAYERS=gpu or =cpu decides instead.
    static bool isChosen();
    // Asks isChosen's question on a thread of its own, so that the first wall never waits for it:
    // creating the first OpenGL context loads the graphics driver, half a second on two busy
    // cores. Where the toolkit creates offscreen surfaces on the main thread alone (other than
    // on X11), nothing. Main thread only, as is isChosen, which then waits for the answer.
    static void checkAhead();

    // What the next frame shows: the background, then the layers in order, the last on top.
    void setLayers(QColor background, const std::vector<MovingLayer>& layers);
    // Whether its context could not draw (the layers then go back to the processor's route).
    bool hasFailed() const { return m_failed; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void releaseRenderer();

    GpuLayerRenderer m_renderer;
    QMetaObject::Connection m_contextGone;
    QColor m_background = Qt::black;
    std::vector<MovingLayer> m_layers;
    bool m_failed = false;
};

} // namespace engine
