/*
 * Exercises hashing, atomic file writing, storage locations, timers and notifications against real
 * files, environment variables and a child process. The file calls hand back an error that is
 * false on success, so a write that must work stands under ASSERT_FALSE. Timer tests mostly use a
 * scheduler whose clocks move on request, which makes due times exact; pacing is checked by
 * feeding made-up elapsed times to nextPacedTick. Timers and observations are owned handles:
 * dropping one ends its callbacks, so a test holds them for as long as they should run.
 */
#include "Platform/AtomicFile.h"
#include "Platform/Hashing.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/StorageLocations.h"

#include "support/SyncRecorder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using testing_support::SyncRecorder;
using testing_support::TempDir;

TEST(Hashing, KnownDigestsAndFileStreaming)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    TempDir dir;
    // Larger than one 1 MiB chunk, so the chunk boundary is crossed.
    std::string big(3u * 1024u * 1024u + 17u, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31u);
    testing_support::writeFile(dir / "big.bin", big);
    auto digest = sha256File(dir / "big.bin");
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->size, big.size());
    EXPECT_EQ(lowercaseHex(digest->digest), sha256Hex(big));

    // The flag is already set when the call starts, so the outcome doesn't depend on timing: a
    // cancelled run gives no digest rather than one of part of the file.
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(sha256File(dir / "big.bin", &cancelled));
    EXPECT_FALSE(sha256File(dir / "missing"));
    EXPECT_FALSE(sha256File(dir.path()));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so this
    // also shows that the call returns instead of hanging.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(sha256File(dir / "fifo"));
}

TEST(AtomicFile, WritesReplaceAndReadsAreBounded)
{
    TempDir dir;
    const auto file = dir / "sub" / "a.json";
    ASSERT_FALSE(writeFileAtomically(file, "one"));
    ASSERT_FALSE(writeFileAtomically(file, "two"));
    std::string text;
    ASSERT_FALSE(readFileBounded(file, 10, text));
    EXPECT_EQ(text, "two");
    EXPECT_EQ(readFileBounded(file, 2, text), std::make_error_code(std::errc::file_too_large));
    // Only the target is left behind, no temporary files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

// A power cut keeps only what reached the disk: the new contents before the rename, and the
// folder, which holds the rename, after it.
TEST(AtomicFile, TheContentsAreFlushedBeforeTheRenameAndTheFolderAfterIt)
{
    TempDir dir;
    const auto file = dir / "session.json";
    ASSERT_FALSE(writeFileAtomically(file, "old"));
    std::vector<std::string> seen;  // what the target read at each sync
    // Created after the first write, so only the second one's syncs are recorded. The callback
    // reads the target at each of them, which tells on which side of the rename the sync fell:
    // "old" before it, "new" after it.
    SyncRecorder recorder([&](const SyncRecorder::Sync&) {
        std::string text;
        seen.push_back(readFileBounded(file, 10, text) ? "unreadable" : text);
    });
    ASSERT_FALSE(writeFileAtomically(file, "new"));
    const auto syncs = recorder.syncs();
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(syncs[0].kind, SyncRecorder::Kind::fsync);
    EXPECT_EQ(syncs[0].path.parent_path(), dir.path());
    EXPECT_NE(syncs[0].path, file) << "the temporary file is flushed";
    EXPECT_EQ(syncs[1], (SyncRecorder::Sync{SyncRecorder::Kind::fsync, dir.path()}));
    EXPECT_EQ(seen, (std::vector<std::string>{"old", "new"}));

    // A folder and a file system of its own can be flushed on their own, read-only ones too.
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_FALSE(syncFolder(dir.path()));
    EXPECT_FALSE(syncFileSystem(file));
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(syncFolder(dir / "missing"), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(recorder.syncs().back(), (SyncRecorder::Sync{SyncRecorder::Kind::syncfs, file}));
}

TEST(AtomicFile, LeftoversOfAWriteKilledBeforeItsRenameAreRemovedAndNothingElse)
{
    TempDir dir;
    const auto file = dir / "record.json";
    ASSERT_FALSE(writeFileAtomically(file, "kept"));
    // A child killed in the middle of its write, by the file size limit's signal.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The write of 1048576 bytes crosses the 4096-byte limit, and the default action of
        // SIGXFSZ ends the child there. The zero core limit keeps the kernel from writing a core
        // file.
        const rlimit limit{4096, 4096};
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)writeFileAtomically(file, std::string(1 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the write returned, the child would have left through _exit with status 0 and this would
    // fail. _exit also skips destructors, so the child doesn't run TempDir's for the folder its
    // parent still uses.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "the target and a leftover";

    // Files of other shapes are not ours, and a folder is never removed.
    const std::vector<std::string> others = {".record.json.tmp-", "notes.tmp-12", ".record.json.tmp-12a", "photo.jpg"};
    // The first name has no number after tmp-, the second no leading dot, the third a letter after
    // its number, and the last no such ending at all. The folder made below does have the shape of
    // a leftover and is spared for being a folder.
    for (const auto& name : others)
        testing_support::writeFile(dir / name, "x");
    std::filesystem::create_directory(dir / ".cache.tmp-3");

    EXPECT_EQ(removeLeftoverTemporaries(dir.path()), 1u);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = others;
    expected.push_back(".cache.tmp-3");
    expected.push_back("record.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(testing_support::readFile(file), "kept");
    EXPECT_EQ(removeLeftoverTemporaries(dir / "absent"), 0u);
}

TEST(StorageLocations, XdgVariablesAndFallbacks)
{
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied at once, since a later setenv or unsetenv may invalidate what getenv returned. The
    // raw pointers are used below only to tell an unset variable from an empty one.
    const std::string data = savedData ? savedData : "";
    const std::string home = savedHome ? savedHome : "";

    XdgStorageLocations xdg;
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    // One object answers differently after the changes below, so base must read the environment
    // when it is called and not when the object is made.
    EXPECT_EQ(xdg.base(StorageDirectory::applicationSupport), "/srv/data");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/staff", 1);
    EXPECT_EQ(xdg.base(StorageDirectory::applicationSupport), "/home/staff/.local/share");
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(xdg.base(StorageDirectory::caches), "/home/staff/.cache");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(xdg.base(StorageDirectory::applicationSupport), std::filesystem::temp_directory_path());

    savedData ? ::setenv("XDG_DATA_HOME", data.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

TEST(FakeScheduler, FiresInDueOrderAndHonoursCancellation)
{
    FakeScheduler scheduler;
    std::vector<std::string> fired;
    auto late = scheduler.schedule(Seconds(2), Repeat::once, [&] { fired.push_back("late"); });
    auto early = scheduler.schedule(Seconds(1), Repeat::once, [&] {
        fired.push_back("early");
    });
    auto repeating = scheduler.schedule(Seconds(0.75), Repeat::repeating, [&] { fired.push_back("tick"); });
    auto cancelled = scheduler.schedule(Seconds(0.5), Repeat::once, [&] { fired.push_back("never"); });
    cancelled.reset();

    const auto start = scheduler.clock().now();
    scheduler.advance(Seconds(2));
    // Due times are 0.75, 1, 1.5 and 2 seconds; the next tick would come at 2.25. A timer due
    // exactly at the end of the advance still fires, as late does.
    EXPECT_EQ(fired, (std::vector<std::string>{"tick", "early", "tick", "late"}));
    EXPECT_EQ(scheduler.clock().now() - start, toDuration(Seconds(2)));
    EXPECT_FALSE(early->isActive());
    EXPECT_TRUE(repeating->isActive());
    repeating->cancel();
    scheduler.advance(Seconds(5));
    EXPECT_EQ(fired.size(), 4u);
}

// A repeating timer with a first call of its own: the first comes then, and the others on its
// grid, in either scheduler (the real one's waits are those its grid gives from a tick come late).
TEST(Scheduler, ARepeatingTimerWithAFirstCallKeepsToItsGrid)
{
    FakeScheduler scheduler;
    const auto start = scheduler.monotonicClock().now();
    std::vector<double> calls;
    auto timer = scheduler.scheduleRepeating(Seconds(0.005), Seconds(1.0 / 60), [&] {
        calls.push_back(std::chrono::duration<double>(scheduler.monotonicClock().now() - start).count());
    });
    scheduler.advance(Seconds(0.06));
    // Calls fall at 5, 21.67, 38.33 and 55 ms; the fifth, at 71.67 ms, lies past the 60 ms
    // advanced.
    ASSERT_EQ(calls.size(), 4u);
    for (std::size_t call = 0; call < calls.size(); ++call)
        EXPECT_NEAR(calls[call], 0.005 + double(call) / 60, 1e-8);
    timer.reset();
    scheduler.advance(Seconds(1));
    EXPECT_EQ(calls.size(), 4u);

    // Before its first tick: that tick, however far off; a first call come 3 ms late leaves the
    // next one on the grid.
    struct Case {
        double elapsed;
        std::int64_t tick;
        int wait;
    };
    // Elapsed time counts from the first call, so it is negative before it. At 3 ms the next tick
    // is due at 16.67 ms, which leaves 13.67 ms, rounded up to 14 so that the wait doesn't end
    // early.
    for (const Case& c : {Case{-0.005, 0, 5}, Case{-0.03, 0, 30}, Case{0.003, 1, 14}}) {
        SCOPED_TRACE(c.elapsed);
        const PacedTick next = nextPacedTick(Seconds(1.0 / 60), Seconds(c.elapsed), c.tick - 1);
        EXPECT_EQ(next.tick, c.tick);
        EXPECT_EQ(next.waitMilliseconds, c.wait);
    }
}

TEST(FakeScheduler, TimerScheduledByACallbackFiresInTheSameAdvance)
{
    FakeScheduler scheduler;
    std::unique_ptr<Timer> second;
    int count = 0;
    auto first = scheduler.schedule(Seconds(1), Repeat::once, [&] {
        ++count;
        // The new timer counts from the moment this callback runs, 1 s, not from the end of the
        // advance at 1.5 s. It is therefore due at 2 s, which the second advance just reaches. The
        // handle lives outside the callback, since a local one would cancel the timer on return.
        second = scheduler.schedule(Seconds(1), Repeat::once, [&] { ++count; });
    });
    scheduler.advance(Seconds(1.5));
    EXPECT_EQ(count, 1);
    scheduler.advance(Seconds(0.5));
    EXPECT_EQ(count, 2);
}

TEST(FakeScheduler, TimersRunOnTheMonotonicClockWhateverTheWallClockDoes)
{
    FakeScheduler scheduler;
    int fired = 0;
    auto timer = scheduler.schedule(Seconds(10), Repeat::once, [&] { ++fired; });
    const auto wallStart = scheduler.clock().now();
    const auto monotonicStart = scheduler.monotonicClock().now();

    scheduler.fakeClock().set(wallStart + toDuration(Seconds(3600)));
    scheduler.runDue();
    EXPECT_EQ(fired, 0) << "a system time an hour later makes nothing due";
    scheduler.fakeClock().set(wallStart - toDuration(Seconds(3600)));
    scheduler.advance(Seconds(10));
    EXPECT_EQ(fired, 1) << "nor does one an hour earlier delay anything";
    EXPECT_EQ(scheduler.monotonicClock().now() - monotonicStart, toDuration(Seconds(10)));
    EXPECT_EQ(scheduler.clock().now() - (wallStart - toDuration(Seconds(3600))), toDuration(Seconds(10)));

    FakeMonotonicClock clock;
    const auto before = clock.now();
    clock.moveTo(before - toDuration(Seconds(1)));
    clock.advance(Seconds(-1));
    EXPECT_EQ(clock.now(), before) << "a monotonic clock never goes back";
}

TEST(QtScheduler, ARepeatingTimerKeepsToTheGridOfItsIntervalOnAverage)
{
    struct Case {
        const char* name;
        double interval;
        int shortestWait;
        int longestWait;
    };
    // A tick handled late waits a millisecond less once its lateness adds up to one.
    for (const Case& c : {Case{"60 a second", 1.0 / 60, 16, 17}, Case{"30 a second", 1.0 / 30, 33, 34},
                          Case{"whole milliseconds", 0.02, 19, 20}}) {
        SCOPED_TRACE(c.name);
        // Each tick handled a little after its wait, as an event loop does.
        double elapsed = 0;
        std::int64_t tick = 0;
        std::vector<int> waits;
        for (int frame = 0; frame < 600; ++frame) {
            const PacedTick next = nextPacedTick(Seconds(c.interval), Seconds(elapsed), tick);
            EXPECT_EQ(next.tick, tick + 1) << "no tick is skipped on time";
            tick = next.tick;
            waits.push_back(next.waitMilliseconds);
            // The extra 0.3 ms stands for handling time. At 60 a second the first wait is 17 ms
            // and ends at 17.3; tick 2 at 33.33 is 16.03 away and takes 17 again, ending at 34.6;
            // tick 3 at 50 is then 15.4 away and takes 16.
            elapsed += next.waitMilliseconds / 1000.0 + 0.0003;
            EXPECT_GE(elapsed, double(tick) * c.interval - 1e-9) << "never before its tick is due";
        }
        EXPECT_EQ(*std::min_element(waits.begin(), waits.end()), c.shortestWait);
        EXPECT_EQ(*std::max_element(waits.begin(), waits.end()), c.longestWait);
        // Lateness doesn't build up: it stays under the 1 ms of rounding plus 0.3 ms of handling.
        // At 60 a second, waits of 17 ms throughout would take at least 10.2 s instead of 10.
        EXPECT_NEAR(elapsed, 600 * c.interval, 0.0015) << "600 ticks take 600 intervals, not 600 rounded up";
    }
    // A tick handled 50 ms late goes to the next tick still ahead, not through those it missed.
    const PacedTick late = nextPacedTick(Seconds(1.0 / 60), Seconds(0.0667), 1);
    // Tick 4 was due at 66.67 ms, just before the 66.7 ms elapsed, so tick 5 at 83.33 is the next
    // ahead; the 16.63 ms left round up to 17.
    EXPECT_EQ(late.tick, 5);
    EXPECT_EQ(late.waitMilliseconds, 17);
}

TEST(QtScheduler, ATimerOfAFractionOfAMillisecondStopsWhenItsCallbackCancelsOrDestroysIt)
{
    QtScheduler scheduler;
    int witnessed = 0;
    // Runs at the same interval as the other two, so by its eighth call they have had time for far
    // more calls than the 2 and 3 expected of them.
    auto witness = scheduler.schedule(Seconds(1.0 / 60), Repeat::repeating, [&] { ++witnessed; });
    int cancelling = 0;
    std::unique_ptr<Timer> cancelled;
    cancelled = scheduler.schedule(Seconds(1.0 / 60), Repeat::repeating, [&] {
        if (++cancelling == 2)
            cancelled->cancel();
    });
    int destroying = 0;
    std::unique_ptr<Timer> destroyed;
    // The third call destroys the timer whose callback is still running, so the scheduler must not
    // touch that timer once the callback returns.
    destroyed = scheduler.schedule(Seconds(1.0 / 60), Repeat::repeating, [&] {
        if (++destroying == 3)
            destroyed.reset();
    });
    EXPECT_TRUE(cancelled->isActive());
    ASSERT_TRUE(testing_support::waitUntil([&] { return witnessed >= 8; }));
    EXPECT_EQ(cancelling, 2);
    EXPECT_FALSE(cancelled->isActive());
    EXPECT_EQ(destroying, 3);
    EXPECT_EQ(destroyed, nullptr);
    EXPECT_TRUE(witness->isActive()) << "a timer that is left alone goes on";
}

TEST(NotificationCenter, DeliversByNameAndStopsWithTheToken)
{
    NotificationCenter center;
    int received = 0;
    std::string lastId;
    auto observation = center.observe("NextImagePressed", [&](const NotificationCenter::UserInfo& info) {
        ++received;
        lastId = info.value("slideshowId", "");
    });
    center.post("NextImagePressed", {{"slideshowId", "A"}});
    center.post("PreviousImagePressed", {{"slideshowId", "B"}});
    EXPECT_EQ(received, 1);
    EXPECT_EQ(lastId, "A");
    observation.reset();
    center.post("NextImagePressed");
    EXPECT_EQ(received, 1);

    // An observer that removes another one during delivery must not crash.
    NotificationCenter::Observation second;
    auto first = center.observe("X", [&](const auto&) { second.reset(); });
    // Registered after first, so it is still waiting for its turn when first drops it; the count
    // staying at 1 shows that it is no longer called in that delivery.
    second = center.observe("X", [&](const auto&) { ++received; });
    center.post("X");
    EXPECT_EQ(received, 1);
}
