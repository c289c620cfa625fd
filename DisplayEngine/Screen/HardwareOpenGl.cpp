/*
 * Decides once whether OpenGL renders in hardware and keeps the result. The check runs either on a
 * detached thread started ahead, its result read through a shared future, or directly in the first
 * call that needs it. The process-wide instance looks for device nodes first and creates a context
 * only where one is found. The stored answer and future have no lock, so one thread must make all
 * the calls.
 */
#include "DisplayEngine/Screen/HardwareOpenGl.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace engine {

HardwareOpenGl::HardwareOpenGl(Check check) : m_check(std::move(check)) {}

HardwareOpenGl::~HardwareOpenGl() { wait(); }

void HardwareOpenGl::askAhead()
{
    if (m_answer || m_ahead)
        return;
    // The task holds its own copy of the check, so the detached thread reads no member of this
    // object. The future has to be taken before the task is moved away.
    std::packaged_task<bool()> check(m_check);
    m_ahead = check.get_future().share();
    std::thread(std::move(check)).detach();
}

bool HardwareOpenGl::answer()
{
    // An exception thrown by the check comes out here and leaves `m_answer` empty.
    if (!m_answer)
        m_answer = m_ahead ? m_ahead->get() : m_check();
    return *m_answer;
}

void HardwareOpenGl::wait() const
{
    if (m_ahead)
        m_ahead->wait();
}

HardwareOpenGl& HardwareOpenGl::process()
{
    // Never destroyed: a check under way is waited for while the display's connection is still
    // there (see GpuLayerView::checkAhead), never at the process's end.
    static auto* const instance = new HardwareOpenGl([] { return hasGraphicsDevice() && checkRenderer(); });
    return *instance;
}

bool HardwareOpenGl::hasGraphicsDevice(const std::filesystem::path& devices)
{
    // With an error code, a missing or unreadable directory throws nothing and counts as holding
    // no node.
    std::error_code error;
    // Mesa's drivers draw through a DRM node, NVIDIA's own through its control node.
    if (std::filesystem::exists(devices / "nvidiactl", error))
        return true;
    for (std::filesystem::directory_iterator entry(devices / "dri", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // "card0" and "renderD128" match, "by-path" does not.
        if (name.starts_with("card") || name.starts_with("renderD"))
            return true;
    }
    return false;
}

bool HardwareOpenGl::checkRenderer()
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
    // Copied while the context is still current; a null renderer string becomes an empty name,
    // which counts as no hardware.
    const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
    context.doneCurrent();
    return !name.isEmpty() && !name.contains("llvmpipe") && !name.contains("softpipe") && !name.contains("software")
           && !name.contains("swrast");
}

} // namespace engine
