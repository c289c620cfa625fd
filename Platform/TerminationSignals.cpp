/*
 * Carries SIGTERM, SIGINT and SIGHUP from the signal handler to a callback on the Qt event loop,
 * through a pipe. The handler sets a flag and writes the signal number as one byte; a notifier on
 * the read end drains the pipe and calls the stored callback. asked() sees the flag without
 * waiting for the loop. The pipe and notifier outlive restoreDefaults(), so a later install() uses
 * them again.
 */
#include "Platform/TerminationSignals.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
int pipeEnds[2] = {-1, -1};
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in the signal handler");

std::function<void(TerminationSignals::Cause)>& handler()
{
    static std::function<void(TerminationSignals::Cause)> current;
    return current;
}

extern "C" void onSignal(int signal)
{
    signalled.store(true, std::memory_order_relaxed);
    const auto byte = static_cast<char>(signal);
    // Only async-signal-safe calls here; a full pipe already holds a pending quit.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
}
} // namespace

bool TerminationSignals::install(std::function<void(Cause)> onTerminate)
{
    handler() = onTerminate ? std::move(onTerminate) : [](Cause) { QCoreApplication::quit(); };
    if (pipeEnds[0] < 0) {
        if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
            Logger("power").error("Cannot watch for termination signals: no pipe");
            return false;
        }
        auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char bytes[16];
            auto cause = Cause::user;
            // Reads until the non-blocking pipe is empty, so signals that pile up make one call.
            // One byte other than SIGINT is enough for Cause::system: SIGINT then SIGTERM gives
            // system.
            for (ssize_t count; (count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0;) {
                for (ssize_t index = 0; index < count; ++index) {
                    if (bytes[index] != SIGINT)
                        cause = Cause::system;
                }
            }
            // Empty after restoreDefaults, while bytes written earlier may still be in the pipe.
            if (handler())
                handler()(cause);
        });
    }
    // Again after restoreDefaults.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

bool TerminationSignals::asked() { return signalled.load(std::memory_order_relaxed); }

void TerminationSignals::restoreDefaults()
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signal, SIG_DFL);
    handler() = {};
    signalled = false;
}

} // namespace platform
