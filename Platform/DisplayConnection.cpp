#include "Platform/DisplayConnection.h"

#include "Platform/DisplaySleepInhibitor.h"

#include <QGuiApplication>
#include <QString>
#include <qpa/qplatformnativeinterface.h>
#include <sys/socket.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
xcb_connection_t* qtConnection = nullptr;
QtMessageHandler previousHandler = nullptr;

// The toolkit says that the connection broke just before it ends the process: the end is
// taken here instead, before anything is torn down under the workers' feet.
void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtDebugMsg || !qtConnection || !xcb_connection_has_error(qtConnection))
        return;
    LiveDisplaySleepInhibitor::giveEveryRouteBack();
    std::fflush(nullptr);
    std::_Exit(0);
}
} // namespace

void DisplayConnection::endInOrderWhenLost()
{
    if (qtConnection || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // A request written after the server has closed the connection, before the toolkit has read
    // that it is gone, would end the process by SIGPIPE, silently and out of order; ignored, the
    // write fails and the toolkit reports the broken connection, which ends the program here.
    std::signal(SIGPIPE, SIG_IGN);
    auto* application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    qtConnection = application ? application->connection() : nullptr;
    if (qtConnection)
        previousHandler = qInstallMessageHandler(onMessage);
}

namespace {
int endingStatus = 0;

void endOnAnyMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
    std::fflush(nullptr);
    std::_Exit(endingStatus);
}
} // namespace

void DisplayConnection::closeAndEnd(int status)
{
    std::fflush(nullptr);
    if (!qGuiApp)
        std::_Exit(status);
    endingStatus = status;
    qInstallMessageHandler(endOnAnyMessage);
    int socket = -1;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto* application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (auto* connection = application ? application->connection() : nullptr) {
            xcb_flush(connection);
            socket = xcb_get_file_descriptor(connection);
        }
    } else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        auto* native = QGuiApplication::platformNativeInterface();
        if (auto* display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr) {
            wl_display_flush(display);
            socket = wl_display_get_fd(display);
        }
    }
    // Shut down rather than closed: the toolkit's reader thread still holds the descriptor.
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    std::_Exit(status);
}

} // namespace platform
