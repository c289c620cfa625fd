#include "Platform/DisplayConnection.h"

#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Tasks.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>
#include <sys/socket.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {
xcb_connection_t* qtConnection = nullptr;
wl_display* qtDisplay = nullptr;
QtMessageHandler previousHandler = nullptr;
std::function<void()>* lastly = nullptr;
std::atomic_flag ending = ATOMIC_FLAG_INIT;

bool connectionLost()
{
    return (qtConnection && xcb_connection_has_error(qtConnection)) || (qtDisplay && wl_display_get_error(qtDisplay) != 0);
}

[[noreturn]] void endAfterTheLoss()
{
    // Whichever thread came first ends the process; another one waits for it.
    if (ending.test_and_set()) {
        for (;;)
            ::pause();
    }
    // What a compositor kept for the windows went with it: nothing there is asked back.
    if (qtDisplay)
        LiveDisplaySleepInhibitor::offerWindowRoute(nullptr);
    LiveDisplaySleepInhibitor::giveEveryRouteBack();
    // No quit runs: the preferences still waiting for their write are written here.
    JsonFileKeyValueStore::flushAll();
    if (lastly && *lastly)
        (*lastly)();
    std::fflush(nullptr);
    std::_Exit(0);
}

// The toolkit says that the connection broke just before it ends the process: the end is
// taken here instead, before anything is torn down under the workers' feet.
void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtDebugMsg || !connectionLost())
        return;
    auto* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        endAfterTheLoss();
    // Found by the toolkit's reader thread, the main thread may be half-way through writing a
    // file the end would remove: it ends the process between two of its events instead. One
    // that does not come back waits on something that does not answer (a stalled stick), and
    // the process ends from here.
    QMetaObject::invokeMethod(application, [] { endAfterTheLoss(); }, Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    endAfterTheLoss();
}
} // namespace

void DisplayConnection::endInOrderWhenLost(std::function<void()> beforeTheEnd)
{
    if (qtConnection || qtDisplay || !qGuiApp)
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        auto* application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        qtConnection = application ? application->connection() : nullptr;
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        auto* native = QGuiApplication::platformNativeInterface();
        qtDisplay = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    }
    if (!qtConnection && !qtDisplay)
        return;
    // A request written after the server has closed the connection, before the toolkit has read
    // that it is gone, would end the process by SIGPIPE, silently and out of order; ignored, the
    // write fails and the toolkit reports the broken connection, which ends the program here.
    std::signal(SIGPIPE, SIG_IGN);
    // Never destroyed: the end may come while the exit handlers run.
    lastly = new std::function<void()>(std::move(beforeTheEnd));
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
    // The settings and preferences asked to be written are on disk before the end.
    ThreadTaskQueue::fileWrites().waitForWorkers();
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

namespace {
bool settledThisTurn = false;
// The toolkit says nothing of the answers it still waits for; a compositor, a busy one too,
// answers the last frame of every window it shows well within this.
constexpr auto settleTime = std::chrono::milliseconds(200);
} // namespace

void DisplayConnection::letFramesSettle()
{
    if (!qGuiApp || settledThisTurn || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    std::vector<QPointer<QWidget>> stopped;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->updatesEnabled()) {
            window->setUpdatesEnabled(false);
            stopped.emplace_back(window);
        }
    }
    if (stopped.empty())
        return;
    // The answers are taken on the toolkit's own thread: this one only has to wait.
    std::this_thread::sleep_for(settleTime);
    for (const auto& window : stopped) {
        if (window)
            window->setUpdatesEnabled(true);
    }
    // Until the loop turns, no window paints: whatever goes after this goes settled too.
    settledThisTurn = true;
    QTimer::singleShot(0, qGuiApp, [] { settledThisTurn = false; });
}

} // namespace platform
