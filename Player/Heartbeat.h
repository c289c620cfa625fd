#pragma once

#include <atomic>
#include <cstdint>

namespace player {

// The player's main thread leaves a mark in its run folder at each turn of its loop, and the
// stand-in the launcher keeps beside it watches the mark. Until all of the player's code is held
// in memory, a page of it may lie on a stick that stopped answering; the main thread then waits
// for the stick, and its windows take no key and draw nothing. The watcher covers them with the
// holding screen and takes Escape until the mark moves again. Shared through a file mapped by
// both processes, so that the main thread beats without a system call.
namespace Heartbeat {

inline constexpr const char* fileName = "heartbeat";
inline constexpr std::uint32_t magic = 0x42485654; // "TVHB"
inline constexpr std::size_t windowCapacity = 16;
// The main thread turns its loop far more often than this; longer, and it waits on something.
inline constexpr std::int64_t beatMilliseconds = 100;
inline constexpr std::int64_t stillMilliseconds = 500;
// Once the code is held, a still loop is nearly always a busy one: a wall shown for the first
// time held it up to 3.8 s on two loaded cores. Only a library loaded later from a stick that
// stopped answering can still hold it, through the loader's lock; that is covered, and an
// Escape the player does not answer ends it, only after this.
inline constexpr std::int64_t heldStillMilliseconds = 8000;
// Escape reaches a player whose loop turns within milliseconds, and it ends at once.
inline constexpr std::int64_t unreadEscapeMilliseconds = 300;
// The watcher's status when it ended the player on Escape, which the launcher's script reads: the
// person's own end, though the player was killed, and its windows are gone already.
inline constexpr int endedOnEscapeStatus = 3;

struct Page {
    std::atomic<std::uint32_t> magic;
    std::atomic<std::int32_t> pid;
    // The steady clock in milliseconds at the last beat; 0 while the player does not beat (it
    // has not started its loop, or it ends on purpose).
    std::atomic<std::int64_t> beat;
    // The player's X windows, the first 0 ends the list: a key pressed on one of them before
    // the watcher covers it is seen by the watcher too.
    std::atomic<std::uint32_t> windows[windowCapacity];
    // 1 once the player's code is held in memory, or never lay on a stick.
    std::atomic<std::uint32_t> codeHeld;
    // 1 once the player has shown its first picture.
    std::atomic<std::uint32_t> pictureShown;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free,
              "shared between processes");

// Before its loop first turns, the player starts Qt, which reads its plugins from the stick on the
// main thread. Started as fast as a common stick reads, on two cores, the loop first turns well
// within this; later, the player waits on the stick, and the watcher covers the screens.
inline constexpr std::int64_t firstBeatMilliseconds = 2000;
// Until its first picture shows, each step of the start runs code the player has never run, read
// from the stick page by page on the main thread: started cold from a stick read at 30 MB/s on two
// loaded cores, its loop stood still past stillMilliseconds, and the cover drawn then over three
// 4K screens held the first photo back by about half a second.
inline constexpr std::int64_t startingStillMilliseconds = 2000;

// What the watcher does, from what it sees: the beat, when it last saw Escape pressed on one of
// this player's windows or, before the first beat, anywhere (0: never), whether a window of the
// player is on the screens to take the place of the cover, whether its code is held and whether it
// has shown its first picture. Times are the steady clock's, in milliseconds; the watcher starts
// with the player.
class Watch {
public:
    enum class Step { Nothing, Cover, Uncover, End };

    explicit Watch(std::int64_t startedAt)
        : m_startedAt(startedAt)
    {
    }

    Step look(std::int64_t now, std::int64_t beat, std::int64_t escapedAt, bool windowShown = true,
              bool codeHeld = false, bool pictureShown = true)
    {
        if (beat != 0)
            m_beaten = true;
        if (!m_beaten) {
            // No window of the player takes keys yet: Escape, wherever pressed, is for it.
            if (escapedAt != 0)
                return Step::End;
            if (m_covered || now - m_startedAt < firstBeatMilliseconds)
                return Step::Nothing;
            m_covered = true;
            return Step::Cover;
        }
        const std::int64_t stillFor = codeHeld ? heldStillMilliseconds
            : pictureShown                    ? stillMilliseconds
                                              : startingStillMilliseconds;
        const bool still = beat != 0 && now - beat >= stillFor;
        // Escape always ends the player, which then stops beating. Pressed after its loop last
        // turned, the player never read it; pressed a while ago while the loop turned on, it was
        // never handed the key (the thread that reads the display waits on the stick). Either way
        // it cannot answer: a stall can hold the main thread right after one more turn. Once the
        // code is held, a busy player reads the key when its loop turns again, and ends in order.
        // Timed from the first press: a person presses again while nothing happens.
        m_firstEscapeAt = escapedAt == 0 ? 0 : m_firstEscapeAt == 0 ? escapedAt : m_firstEscapeAt;
        const std::int64_t unanswered = codeHeld ? heldStillMilliseconds : unreadEscapeMilliseconds;
        if (beat != 0 && escapedAt != 0 && ((still && escapedAt >= beat) || now - m_firstEscapeAt >= unanswered))
            return Step::End;
        if (!still) {
            // Uncovered before the player's first window is there, the desktop would show between.
            m_windowSeen = m_windowSeen || windowShown;
            if (!m_covered || (beat != 0 && !m_windowSeen))
                return Step::Nothing;
            m_covered = false;
            return Step::Uncover;
        }
        if (m_covered)
            return Step::Nothing;
        m_covered = true;
        return Step::Cover;
    }
    bool covered() const { return m_covered; }
    // Once the loop turns, Escape on other windows is theirs again.
    bool beaten() const { return m_beaten; }

private:
    std::int64_t m_startedAt;
    bool m_beaten = false;
    bool m_windowSeen = false;
    bool m_covered = false;
    std::int64_t m_firstEscapeAt = 0;
};

} // namespace Heartbeat

} // namespace player
