#include "Platform/DisplayConnection.h"

#include "Platform/DisplaySleepInhibitor.h"

#include <QGuiApplication>
#include <QString>
#include <xcb/xcb.h>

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
    auto* application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    qtConnection = application ? application->connection() : nullptr;
    if (qtConnection)
        previousHandler = qInstallMessageHandler(onMessage);
}

} // namespace platform
