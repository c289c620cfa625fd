#include "DisplayEngine/Screen/GpuLayerView.h"

#include "DisplayEngine/Screen/HardwareOpenGl.h"

#include <QGuiApplication>

#include <utility>

namespace engine {

GpuLayerView::GpuLayerView(QWidget* parent) : QOpenGLWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GpuLayerView::initializeGL()
{
    // The context goes when the surface leaves its window; the pictures it holds go first.
    QObject::disconnect(m_contextGone);
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GpuLayerView::releaseRenderer);
}

// QOpenGLWidget destroys the context after this body, when the renderer is gone: the signal
// must not reach it then.
GpuLayerView::~GpuLayerView()
{
    QObject::disconnect(m_contextGone);
    releaseRenderer();
}

bool GpuLayerView::isChosen()
{
    const QByteArray asked = qgetenv("ORVELLA_LAYERS");
    if (asked == "gpu")
        return true;
    if (asked == "cpu")
        return false;
    return HardwareOpenGl::process().answer();
}

void GpuLayerView::checkAhead()
{
    if (!qEnvironmentVariableIsEmpty("ORVELLA_LAYERS") || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    static bool asked = false;
    if (std::exchange(asked, true))
        return;
    HardwareOpenGl::process().askAhead();
    // Its context and surface use the display's connection, which goes with the application.
    qAddPostRoutine([] { HardwareOpenGl::process().wait(); });
}

void GpuLayerView::setLayers(QColor background, const std::vector<MovingLayer>& layers)
{
    m_background = background;
    // Copied into the list it keeps, whose room serves every frame.
    m_layers = layers;
    update();
}

void GpuLayerView::paintGL()
{
    const double ratio = devicePixelRatioF();
    if (!m_renderer.render((QSizeF(size()) * ratio).toSize(), ratio, m_background, m_layers))
        m_failed = true;
}

void GpuLayerView::releaseRenderer()
{
    if (!context())
        return;
    makeCurrent();
    m_renderer.release();
    doneCurrent();
}

} // namespace engine
