#include "DisplayEngine/Screen/GpuLayerView.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <future>
#include <optional>
#include <thread>

namespace engine {

namespace {

bool hasHardwareOpenGl()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
    context.doneCurrent();
    return !name.isEmpty() && !name.contains("llvmpipe") && !name.contains("softpipe") && !name.contains("software")
           && !name.contains("swrast");
}

// The answer, or the check under way on its own thread: the main thread's alone.
std::optional<bool> hardwareAnswer;
std::optional<std::shared_future<bool>> hardwareAhead;

} // namespace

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
    if (!hardwareAnswer)
        hardwareAnswer = hardwareAhead ? hardwareAhead->get() : hasHardwareOpenGl();
    return *hardwareAnswer;
}

void GpuLayerView::checkAhead()
{
    if (hardwareAnswer || hardwareAhead || !qEnvironmentVariableIsEmpty("ORVELLA_LAYERS")
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    std::packaged_task<bool()> check(hasHardwareOpenGl);
    hardwareAhead = check.get_future().share();
    std::thread(std::move(check)).detach();
    // Its context and surface use the display's connection, which goes with the application.
    qAddPostRoutine([] { hardwareAhead->wait(); });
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
