#include "Player/Views/PlayerHeartbeat.h"

#include <QGuiApplication>
#include <QWindow>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>

namespace player {

namespace {
std::int64_t steadyMilliseconds()
{
    // The watcher reads the same clock (CLOCK_MONOTONIC) in another process: never a fake one.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

PlayerHeartbeat::PlayerHeartbeat(const std::filesystem::path& runFolder, const std::atomic<bool>* codeHeld)
    : m_codeHeld(codeHeld)
{
    // The same file across the player's restarts: the watcher keeps it mapped.
    const int fd = ::open((runFolder / Heartbeat::fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    void* mapped = MAP_FAILED;
    if (::ftruncate(fd, sizeof(Heartbeat::Page)) == 0)
        mapped = ::mmap(nullptr, sizeof(Heartbeat::Page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return;
    m_page = static_cast<Heartbeat::Page*>(mapped);
    m_page->beat = 0;
    m_page->windows[0] = 0;
    m_page->codeHeld = 0;
    m_page->pictureShown = 0;
    m_page->pid = static_cast<std::int32_t>(::getpid());
    m_page->magic = Heartbeat::magic;
    connect(&m_timer, &QTimer::timeout, this, &PlayerHeartbeat::beat);
    m_timer.start(static_cast<int>(Heartbeat::beatMilliseconds));
    // The first beat as the loop first turns, not a period later.
    QTimer::singleShot(0, this, [this] {
        if (isBeating())
            beat();
    });
}

PlayerHeartbeat::~PlayerHeartbeat()
{
    stop();
    if (m_page)
        ::munmap(m_page, sizeof(Heartbeat::Page));
}

void PlayerHeartbeat::stop()
{
    m_timer.stop();
    if (m_page)
        m_page->beat = 0;
}

void PlayerHeartbeat::beat()
{
    std::size_t count = 0;
    for (auto* window : QGuiApplication::topLevelWindows()) {
        // Only windows the display has already: winId() would make one.
        if (count + 1 < Heartbeat::windowCapacity && window->handle())
            m_page->windows[count++] = static_cast<std::uint32_t>(window->winId());
    }
    m_page->windows[count] = 0;
    m_page->codeHeld = m_codeHeld && m_codeHeld->load() ? 1 : 0;
    m_page->pictureShown = m_pictureShown ? 1 : 0;
    m_page->beat = steadyMilliseconds();
}

} // namespace player
