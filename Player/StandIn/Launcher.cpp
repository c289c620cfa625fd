#include "Player/StandIn/Launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>

namespace standin {

namespace {

int wakeUp[2] = {-1, -1};

void onSignal(int number)
{
    if (number == SIGUSR1)
        looking = true;
    else
        ending = true;
    const char byte = 0;
    // write() may be called from a signal handler, and a full non-blocking pipe cannot stall it.
    [[maybe_unused]] const auto written = ::write(wakeUp[1], &byte, 1);
}

} // namespace

bool listenToLauncher()
{
    launcher = ::getppid();
    // Must come before the handlers, which write to it.
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGUSR1, SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    // Never stays over the screens without the launcher that waits for it.
    return ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && ::getppid() == launcher;
}

void tellLauncher(int number)
{
    if (launcher > 1 && ::getppid() == launcher)
        ::kill(launcher, number);
}

bool endAsked(const char* runFolder)
{
    // The player's launcher names it so, for the player too.
    const std::string mark = std::string(runFolder) + "/ending";
    return ::access(mark.c_str(), F_OK) == 0;
}

int wakeUps() { return wakeUp[0]; }

void drainWakeUps()
{
    char drained[16];
    while (::read(wakeUp[0], drained, sizeof drained) > 0) {
    }
}

void pause(int milliseconds)
{
    // A signal that came before poll() has left its byte in the pipe, so the wait returns
    // immediately.
    pollfd wait{wakeUp[0], POLLIN, 0};
    ::poll(&wait, 1, milliseconds);
    drainWakeUps();
}

} // namespace standin
