#pragma once

#include "DisplayEngine/Screen/MovingLayer.h"

#include <QColor>
#include <QImage>
#include <QOpenGLFunctions>
#include <QPointF>
#include <QTransform>

#include <memory>
#include <vector>

class QOpenGLShaderProgram;

namespace engine {

// Draws moving layers with OpenGL into whatever framebuffer is bound, as the layer compositor
// draws them on the processor: smoothly scaled (bilinear, edges repeated outwards), faded over
// what is below. Pictures stay on the graphics processor while they are drawn frame after frame.
// Every call needs the context it was first used with to be current.
class GpuLayerRenderer : protected QOpenGLFunctions {
public:
    GpuLayerRenderer();
    ~GpuLayerRenderer();
    GpuLayerRenderer(const GpuLayerRenderer&) = delete;
    GpuLayerRenderer& operator=(const GpuLayerRenderer&) = delete;

    // Fills a framebuffer of `pixels` (a view of pixels / ratio points) with the background and
    // draws the layers in order, the last on top. False when the context cannot draw them.
    bool render(QSize pixels, double ratio, QColor background, const std::vector<MovingLayer>& layers);
    // Lets go of what it holds on the graphics processor (the context must be current).
    void release();

private:
    struct Texture {
        qint64 key = 0;
        unsigned id = 0;
    };
    unsigned textureFor(const QImage& picture);

    std::unique_ptr<QOpenGLShaderProgram> m_program;
    bool m_ready = false;
    bool m_failed = false;
    // The pictures of the layers drawn last; a new picture replaces the one no longer drawn.
    std::vector<Texture> m_textures;
};

} // namespace engine
