/*
 * Draws a stack of pictures as textured quads with one small shader program. The first render()
 * call sets up the OpenGL functions and the program; each call then drops textures whose pictures
 * have left the list, clears to the background and blends the layers in order. Textures are kept
 * by picture key, so a picture that stays in the list is uploaded once. release() returns the
 * object to its state before setup, and it must run with the context current, because the
 * destructor deletes no textures.
 */
#include "DisplayEngine/Screen/GpuLayerRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <array>

namespace engine {

namespace {

// Corners arrive as homogeneous view pixels, so a turn in perspective samples its picture
// perspective-correct, as the processor's route does.
constexpr const char* vertexShader = R"(
attribute vec3 corner;
attribute vec2 texel;
uniform vec2 viewport;
varying vec2 sample;
void main()
{
    sample = texel;
    gl_Position = vec4(2.0 * corner.x / viewport.x - corner.z, corner.z - 2.0 * corner.y / viewport.y, 0.0, corner.z);
}
)";

// Pictures are kept premultiplied, as Qt's are, so the fade scales all four channels.
constexpr const char* fragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D picture;
uniform float opacity;
varying vec2 sample;
void main()
{
    gl_FragColor = texture2D(picture, sample) * opacity;
}
)";

// RGB32 pixels are opaque, so their colours already equal their premultiplied form, and both
// formats share one memory layout.
bool isPremultiplied32(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

GpuLayerRenderer::GpuLayerRenderer() = default;

GpuLayerRenderer::~GpuLayerRenderer() = default;

void GpuLayerRenderer::release()
{
    // Before setup there are no textures, and the OpenGL functions may not have been resolved yet.
    if (!m_ready)
        return;
    for (const Texture& texture : m_textures)
        glDeleteTextures(1, &texture.id);
    m_textures.clear();
    m_program.reset();
    // The next render() sets everything up again, which also lets it start in a new context.
    m_ready = false;
}

// Finds or uploads the picture's texture and leaves it bound to the active unit, which the draw
// call relies on. QImage copies that share their pixels share a cache key, and changing the pixels
// gives a new key and so a new upload.
unsigned GpuLayerRenderer::textureFor(const QImage& picture)
{
    const auto found = std::find_if(m_textures.begin(), m_textures.end(),
                                    [&](const Texture& texture) { return texture.key == picture.cacheKey(); });
    if (found != m_textures.end()) {
        glBindTexture(GL_TEXTURE_2D, found->id);
        return found->id;
    }
    Texture texture{picture.cacheKey(), 0};
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // The default minifying filter expects mipmaps; without them the texture would be incomplete
    // and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the smoothing at an edge from mixing in pixels of the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!QOpenGLContext::currentContext()->isOpenGLES() && isPremultiplied32(picture.format())) {
        // Qt's 32-bit pixels lie in memory as blue, green, red, alpha: sent as they are.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width(), picture.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     picture.constBits());
    } else {
        // Core OpenGL ES does not take blue-first pixels, and other formats may not have four
        // bytes a pixel, so these go through a converted copy. The upload reads it before it goes
        // out of scope.
        const QImage bytes = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bytes.width(), bytes.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bytes.constBits());
    }
    m_textures.push_back(texture);
    return texture.id;
}

bool GpuLayerRenderer::render(QSize pixels, double ratio, QColor background, const std::vector<MovingLayer>& layers)
{
    // A failed shader build is remembered, so later frames return at once instead of compiling
    // again.
    if (m_failed)
        return false;
    if (!m_ready) {
        initializeOpenGLFunctions();
        m_program = std::make_unique<QOpenGLShaderProgram>();
        if (!m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShader)
            || !m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentShader)
            || !m_program->link()) {
            m_program.reset();
            m_failed = true;
            return false;
        }
        m_ready = true;
    }
    // Pictures no longer drawn leave the graphics processor.
    std::erase_if(m_textures, [&](const Texture& texture) {
        // Only the key counts here: a layer at opacity 0 is not drawn below but keeps its texture,
        // so fading it in needs no new upload.
        const bool drawn = std::any_of(layers.begin(), layers.end(),
                                       [&](const MovingLayer& layer) { return layer.picture.cacheKey() == texture.key; });
        if (!drawn)
            glDeleteTextures(1, &texture.id);
        return !drawn;
    });

    glViewport(0, 0, pixels.width(), pixels.height());
    glDisable(GL_DEPTH_TEST);
    // A scissor rectangle left on would limit the clear as well as the layers.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(float(background.redF()), float(background.greenF()), float(background.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    // The source colours are already multiplied by alpha, so they are added whole. White at
    // opacity 0.5 over a grey of 0.2 gives 0.5 + 0.2 * 0.5 = 0.6.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_program->bind();
    m_program->setUniformValue("viewport", QVector2D(float(pixels.width()), float(pixels.height())));
    // The sampler reads unit 0, so that unit must be active when textureFor() binds a picture.
    m_program->setUniformValue("picture", 0);
    glActiveTexture(GL_TEXTURE0);
    const int corner = m_program->attributeLocation("corner");
    const int texel = m_program->attributeLocation("texel");
    for (const MovingLayer& layer : layers) {
        if (layer.picture.isNull() || layer.opacity <= 0)
            continue;
        textureFor(layer.picture);
        m_program->setUniformValue("opacity", float(std::min(1.0, layer.opacity)));
        // The size is in points: a picture 2000 pixels wide with a device pixel ratio of 2 covers
        // 1000.
        const QSizeF size = QSizeF(layer.picture.size()) / layer.picture.devicePixelRatio();
        // QTransform applies the left factor first, so the layer moves in points and the result is
        // then scaled to framebuffer pixels.
        const QTransform toPixels = layer.transform * QTransform::fromScale(ratio, ratio);
        std::array<GLfloat, 12> corners{};
        // Top left, top right, bottom left, bottom right: the order a triangle strip needs for a
        // rectangle, matched by the texture coordinates below.
        const std::array<QPointF, 4> points{layer.offset, layer.offset + QPointF(size.width(), 0),
                                            layer.offset + QPointF(0, size.height()),
                                            layer.offset + QPointF(size.width(), size.height())};
        for (std::size_t index = 0; index < points.size(); ++index) {
            const QPointF& point = points[index];
            // The product is written out because QTransform::map() would divide by the third
            // coordinate. The vertex shader passes that coordinate on as w, and the graphics
            // processor divides later.
            corners[index * 3] = GLfloat(toPixels.m11() * point.x() + toPixels.m21() * point.y() + toPixels.m31());
            corners[index * 3 + 1] = GLfloat(toPixels.m12() * point.x() + toPixels.m22() * point.y() + toPixels.m32());
            corners[index * 3 + 2] = GLfloat(toPixels.m13() * point.x() + toPixels.m23() * point.y() + toPixels.m33());
        }
        static constexpr std::array<GLfloat, 8> texels{0, 0, 1, 0, 0, 1, 1, 1};
        m_program->enableAttributeArray(corner);
        m_program->enableAttributeArray(texel);
        // These are pointers to ordinary memory read during glDrawArrays, so the arrays must live
        // until then and no array buffer may be bound.
        m_program->setAttributeArray(corner, corners.data(), 3);
        m_program->setAttributeArray(texel, texels.data(), 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        m_program->disableAttributeArray(corner);
        m_program->disableAttributeArray(texel);
    }
    m_program->release();
    glDisable(GL_BLEND);
    return true;
}

} // namespace engine
