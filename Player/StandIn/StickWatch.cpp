#include "Player/StandIn/StickWatch.h"

#include "Player/StandIn/Launcher.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace standin {

namespace {

// Whether the file reads: opening it asks its file system, which a pulled stick no longer
// answers, while its first page may still be cached.
bool readable(const char* file)
{
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char byte = 0;
    const bool read = ::pread(fd, &byte, 1, 0) == 1;
    ::close(fd);
    return read;
}

// Once the stick reads, the launcher is told again each second until it asks again or lets
// the stand-in go: a word that came just before the launcher began to wait is not lost.
void* watch(void* file)
{
    int sinceTold = 0;
    while (!ending) {
        if (looking && readable(static_cast<const char*>(file))) {
            looking = false;
            sinceTold = 0;
            tellLauncher(SIGUSR1);
        } else if (!looking && ++sinceTold == 5) {
            sinceTold = 0;
            tellLauncher(SIGUSR1);
        }
        ::usleep(200 * 1000);
    }
    return nullptr;
}

} // namespace

void watchStick(const char* file)
{
    pthread_t watcher;
    if (::pthread_create(&watcher, nullptr, watch, const_cast<char*>(file)) == 0)
        ::pthread_detach(watcher);
}

} // namespace standin
