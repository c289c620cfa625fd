/*
 * Checks both ends of the heartbeat: the watcher's decisions and the page in shared memory that
 * the player writes for it. The first test feeds Heartbeat::Watch made-up times, so it needs no
 * clock, window or second process. The second runs a real PlayerHeartbeat in a temporary folder
 * and reads its page through a separate read-only mapping, as a watcher would. A beat of zero ties
 * the two together: the player writes it when it stops on purpose, and the watch then neither
 * covers nor ends anything.
 */
#include "Player/Heartbeat.h"
#include "Player/Views/PlayerHeartbeat.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace player;
using testing_support::TempDir;
using Step = Heartbeat::Watch::Step;

TEST(Heartbeat, TheWatchCoversAStillBeatUncoversAMovingOneAndEndsForAnEscapeThePlayerDidNotTake)
{
    // One call to the watch and the answer it must give. The rows fill the fields by position, so
    // a new field belongs at the end with a default, or the shorter rows change their meaning.
    struct Look {
        std::int64_t now;
        // Zero has two meanings, told apart by what came before: with no beat seen yet the loop
        // has not turned, and is covered once the first margin is over; after a beat it means a
        // stop on purpose, which stays Nothing however late it gets.
        std::int64_t beat;
        // On the same clock as now, with zero for no Escape. While the player beats, a press is
        // given time: one at 940 is let be at 1200 and ends the player at 1240. On a cover, or
        // before the first beat, it ends the player on the next look.
        std::int64_t escapedAt;
        // Cover and Uncover mark changes, not states: a second look at a beat that is still
        // expects Nothing.
        Step step;
        // Matters after a cover from before the first beat: a moving beat alone does not lift it,
        // the window must be there too.
        bool windowShown = true;
        // Swaps the short margin for the held one, for a still loop and for an unanswered Escape
        // alike. The Escape's time runs from the first press: pressed at 1000 and again at 1000 +
        // held - 10, it ends the player at 1000 + held.
        bool codeHeld = false;
        // While false, the starting margin applies. The same beat of 500 looked at 500 + still
        // gives Nothing without a picture and Cover with one.
        bool pictureShown = true;
    };
    struct Case {
        const char* name;
        std::vector<Look> looks;
    };
    // The margin itself already counts as still. A beat of 1000 - still + 1 is still - 1 old at
    // 1000 and gives Nothing; at 1001 it is exactly still old and gives Cover.
    constexpr auto still = Heartbeat::stillMilliseconds;
    constexpr auto first = Heartbeat::firstBeatMilliseconds;
    constexpr auto held = Heartbeat::heldStillMilliseconds;
    constexpr auto starting = Heartbeat::startingStillMilliseconds;
    // Most limits are tested from both sides by writing the times relative to the constants. Rows
    // with plain numbers also depend on their size: a beat 500 old must be covered in a show, and
    // one 4000 old must not be once the code is held.
    const Case cases[] = {
        {"a beat that keeps moving", {{1000, 950, 0, Step::Nothing}, {1100, 1050, 0, Step::Nothing}}},
        {"ending on purpose", {{1000, 950, 0, Step::Nothing}, {100000, 0, 0, Step::Nothing}, {200000, 0, 90000, Step::Nothing}}},
        {"still: covered once, until it moves again",
         {{1000, 1000 - still + 1, 0, Step::Nothing},
          {1001, 1000 - still + 1, 0, Step::Cover},
          {3000, 1000 - still + 1, 0, Step::Nothing},
          {3100, 3050, 0, Step::Uncover},
          {3200, 3150, 0, Step::Nothing}}},
        {"the player ends on purpose while covered", {{2000, 1000, 0, Step::Cover}, {2100, 0, 0, Step::Uncover}}},
        {"an Escape the player is reading now", {{1000, 950, 940, Step::Nothing}, {1200, 1150, 940, Step::Nothing}}},
        {"an Escape the player never got though it beats", {{1240, 1200, 940, Step::End}}},
        {"an Escape pressed after its last beat, before the cover",
         {{1200, 1000, 1100, Step::Nothing}, {1500, 1000, 1100, Step::End}}},
        {"an Escape on its window while covered", {{2000, 1000, 0, Step::Cover}, {2300, 1000, 2250, Step::End}}},
        // The watcher started at 0, with the player.
        {"the loop turns in time the first time", {{first - 1, 0, 0, Step::Nothing}, {first - 1, first - 1, 0, Step::Nothing}}},
        {"the loop has not turned for long: covered, until the player's window is there",
         {{first - 1, 0, 0, Step::Nothing},
          {first, 0, 0, Step::Cover},
          {first + 9000, 0, 0, Step::Nothing},
          {first + 9100, first + 9050, 0, Step::Nothing, false},
          {first + 9200, first + 9150, 0, Step::Nothing, false},
          {first + 9300, first + 9250, 0, Step::Uncover, true},
          {first + 9400, first + 9350, 0, Step::Nothing}}},
        {"stalled again before its window showed", {{first, 0, 0, Step::Cover}, {first + 100, first + 50, 0, Step::Nothing, false},
                                                     {first + 2000, first + 50, 0, Step::Nothing, false}}},
        {"an Escape anywhere before the loop first turns", {{100, 0, 90, Step::End}}},
        {"an Escape anywhere while covered before the loop first turns", {{first, 0, 0, Step::Cover}, {first + 50, 0, first + 40, Step::End}}},
        // Once the code is held, the main thread waits on no page of it.
        {"held: a busy loop is not covered",
         {{10000, 10000 - held + 1, 0, Step::Nothing, true, true}, {10100, 10050, 0, Step::Nothing, true, true}}},
        {"held: a loop still for long is covered until it moves",
         {{10000, 10000 - held, 0, Step::Cover, true, true}, {10100, 10050, 0, Step::Uncover, true, true}}},
        {"held: a busy player reads the Escape when its loop turns and ends in order",
         {{5000, 1000, 1100, Step::Nothing, true, true},
          {5100, 5050, 1100, Step::Nothing, true, true},
          {5200, 0, 1100, Step::Nothing, true, true}}},
        {"held: pressed again and again, an Escape left unanswered ends the player",
         {{1000 + held - 1, 1000 + held - 50, 1000, Step::Nothing, true, true},
          {1000 + held - 1, 1000 + held - 50, 1000 + held - 10, Step::Nothing, true, true},
          {1000 + held, 1000 + held - 50, 1000 + held - 10, Step::End, true, true}}},
        {"held: an Escape on the cover ends the player",
         {{10000, 1000, 0, Step::Cover, true, true}, {10100, 1000, 10050, Step::End, true, true}}},
        // Before its first picture, the player runs code it never ran, read from the stick.
        {"starting: a loop still past the margin of a show is not covered until still for long",
         {{500 + still, 500, 0, Step::Nothing, true, false, false},
          {500 + starting - 1, 500, 0, Step::Nothing, true, false, false},
          {500 + starting, 500, 0, Step::Cover, true, false, false},
          {600 + starting, 550 + starting, 0, Step::Uncover, true, false, false}}},
        {"starting: once the first picture is up, the margin of a show",
         {{500 + still, 500, 0, Step::Nothing, true, false, false}, {500 + still, 500, 0, Step::Cover, true, false, true}}},
        {"starting: an Escape the player never got though it beats",
         {{1000, 950, 940, Step::Nothing, true, false, false}, {1240, 1200, 940, Step::End, true, false, false}}},
        {"held while covered: uncovered, and covered again only after the wider margin",
         {{1000, 500, 0, Step::Cover},
          {1100, 500, 0, Step::Uncover, true, true},
          {500 + held, 500, 0, Step::Cover, true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The watch remembers its cover and the Escape it waits on from look to look, so each case
        // gets a fresh one, started at time 0, and its looks must run in order of time.
        Heartbeat::Watch watch(0);
        for (const auto& look : c.looks) {
            SCOPED_TRACE(look.now);
            EXPECT_EQ(watch.look(look.now, look.beat, look.escapedAt, look.windowShown, look.codeHeld, look.pictureShown),
                      look.step);
        }
    }
}

namespace {
// The page as the watcher maps it: another mapping of the file, read only.
const Heartbeat::Page* watcherView(const std::filesystem::path& folder)
{
    // Opens without creating, so the heartbeat has to exist first; otherwise the result is null.
    const int fd = ::open((folder / Heartbeat::fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Shared, so that what the player writes later shows up here without mapping the file again.
    void* mapped = ::mmap(nullptr, sizeof(Heartbeat::Page), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    // The mapping stays valid after its descriptor is closed. A failed mmap returns MAP_FAILED,
    // which is not null, hence the translation.
    return mapped == MAP_FAILED ? nullptr : static_cast<const Heartbeat::Page*>(mapped);
}

// Must read the clock the beats are written from, since the test compares the two directly.
std::int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// The beat a watcher in another process sees: the player's own id, its loop's turns on the
// steady clock, its windows, nothing once it ends on purpose, and the same file again for the
// player its launcher starts afresh.
TEST(Heartbeat, ThePlayersLoopBeatsInTheRunFolderUntilItEndsOnPurpose)
{
    TempDir folder;
    // Handed over by address, so it is declared before the heartbeat and outlives it.
    std::atomic<bool> codeHeld{false};
    auto heartbeat = std::make_unique<PlayerHeartbeat>(folder.path(), &codeHeld);
    ASSERT_TRUE(heartbeat->isBeating());
    const auto* page = watcherView(folder.path());
    ASSERT_NE(page, nullptr);
    struct stat file {};
    ASSERT_EQ(::stat((folder.path() / Heartbeat::fileName).c_str(), &file), 0);
    // No permission for group or others: a mode of 0600 leaves 0 under this mask, 0644 would leave
    // 044.
    EXPECT_EQ(file.st_mode & 077, 0U);
    EXPECT_EQ(page->magic.load(), Heartbeat::magic);
    EXPECT_EQ(page->pid.load(), ::getpid());

    QWindow window;
    // Gives the window its native id without showing it.
    window.create();
    // Taken after the window is created, so the beat waited for comes from a turn that could
    // already see it.
    const auto from = steadyMilliseconds();
    ASSERT_TRUE(testing_support::waitUntil([&] { return page->beat.load() >= from; }));
    // A second turn, as the loop goes on.
    const auto first = page->beat.load();
    ASSERT_TRUE(testing_support::waitUntil([&] { return page->beat.load() > first; }));
    // A beat ahead of the clock would make its age negative, and a still loop would be noticed
    // late.
    EXPECT_LE(page->beat.load(), steadyMilliseconds());
    std::vector<std::uint32_t> windows;
    // The list ends at its first zero, and slots after it are not read.
    for (const auto& shared : page->windows) {
        if (shared.load() == 0)
            break;
        windows.push_back(shared.load());
    }
    // Searched rather than compared whole, as the process may have other windows.
    EXPECT_NE(std::find(windows.begin(), windows.end(), static_cast<std::uint32_t>(window.winId())), windows.end());
    EXPECT_EQ(page->codeHeld.load(), 0U);
    // Held by another thread: told at the next turn.
    std::thread([&] { codeHeld = true; }).join();
    // The thread sets only the program's own flag, and the page follows when the loop next copies
    // it, so this has to wait.
    ASSERT_TRUE(testing_support::waitUntil([&] { return page->codeHeld.load() != 0; }));
    EXPECT_EQ(page->pictureShown.load(), 0U);
    heartbeat->firstPictureShown();
    ASSERT_TRUE(testing_support::waitUntil([&] { return page->pictureShown.load() != 0; }));

    heartbeat->stop();
    // No wait here: stop() itself must have written the zero by the time it returns.
    EXPECT_EQ(page->beat.load(), 0);
    QCoreApplication::processEvents();
    // A turn already queued when the beat stopped must not write a new time over the zero, and
    // neither must the destructor below. A watcher would take it for a player that lives and then
    // falls still.
    EXPECT_EQ(page->beat.load(), 0);
    heartbeat.reset();
    EXPECT_EQ(page->beat.load(), 0);

    // Started again in the same run: the watcher's mapping sees it, its code not held yet.
    PlayerHeartbeat again(folder.path());
    // The page still said held from the first player, so the new one has to clear it. Seeing that
    // through the old mapping also shows that the file is reused in place: a new file under the
    // same name would leave this mapping on the old one.
    EXPECT_EQ(page->codeHeld.load(), 0U);
    ASSERT_TRUE(testing_support::waitUntil([&] { return page->beat.load() != 0; }));
    // Checked again after a turn of the loop, since the first check only covers what the
    // constructor wrote.
    EXPECT_EQ(page->codeHeld.load(), 0U);
    ::munmap(const_cast<Heartbeat::Page*>(page), sizeof(Heartbeat::Page));
}
