/*
 * Drives the JSON file store through its life: typed values kept across a reopen, bad files, named
 * suites, delayed writes, failed writes and sudden death. To see what reached the disk, tests open
 * a second store on the same file, since the first can answer from memory. Tests of the delayed
 * write hand the store a fake scheduler and keep to one order: change values, advance the fake
 * time so that the write is asked for, then call landed() so that the lane has made it before the
 * file is examined.
 */
#include "Platform/KeyValueStore.h"
#include "Platform/Log.h"
#include "Platform/ShutdownMonitor.h"
#include "Platform/Tasks.h"

#include "support/SyncRecorder.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::JsonFileKeyValueStore;
using platform::KeyValueStore;
using testing_support::TempDir;

namespace {
// Until the process's lane of file writes has made every write asked so far.
void landed() { platform::ThreadTaskQueue::fileWrites().waitForWorkers(); }
} // namespace

TEST(KeyValueStore, FileStoreKeepsTypesAcrossReopen)
{
    TempDir dir;
    const auto file = dir / "prefs" / "defaults.json";
    {
        // Nothing here calls flush(): the end of this scope destroys the store, and that must
        // write the values before the file is opened again. The prefs folder does not exist yet
        // either, so the store has to make it.
        JsonFileKeyValueStore store(file);
        store.setValue("flag", true);
        store.setValue("count", 3);
        store.setValue("ratio", 0.25);
        store.setValue("name", "Mum");
        // The length is given because the bytes begin with a null, at which a plain C string would
        // end. 0xff is not valid UTF-8, so these bytes cannot stand as they are in a JSON string.
        store.setData("blob", std::string("\0\x01\xff{}", 5));
        store.setValue("gone", 1);
        store.removeValue("gone");
    }
    JsonFileKeyValueStore reopened(file);
    EXPECT_EQ(reopened.boolValue("flag"), true);
    EXPECT_EQ(reopened.integerValue("count"), 3);
    EXPECT_EQ(reopened.doubleValue("ratio"), 0.25);
    EXPECT_EQ(reopened.stringValue("name"), "Mum");
    EXPECT_EQ(reopened.dataValue("blob"), std::string("\0\x01\xff{}", 5));
    EXPECT_FALSE(reopened.value("gone"));
    // A Bool is not a number and text is not data.
    EXPECT_FALSE(reopened.doubleValue("flag"));
    EXPECT_FALSE(reopened.dataValue("name"));
    EXPECT_FALSE(reopened.boolValue("count"));
}

TEST(KeyValueStore, UnreadableDocumentsReadAsEmpty)
{
    TempDir dir;
    // Three ways of not being an object: text that is not JSON, JSON of another kind, and no bytes
    // at all.
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {{"garbage", "{not json"}, {"array", "[1,2]"}, {"empty", ""}};
    for (const auto& c : cases) {
        const auto file = dir / c.name;
        testing_support::writeFile(file, c.contents);
        JsonFileKeyValueStore store(file);
        EXPECT_FALSE(store.value("anything")) << c.name;
        store.setValue("k", 1); // and it recovers by writing a good document
        // flush() answers with the failure, so a false result means that the values were written.
        EXPECT_FALSE(store.flush()) << c.name;
        EXPECT_EQ(JsonFileKeyValueStore(file).integerValue("k"), 1) << c.name;
    }
}

TEST(KeyValueStore, FifoIsNotReadAsADocument)
{
    TempDir dir;
    const auto fifo = dir / "fifo.json";
    // Opening a FIFO to read it normally waits until someone opens it for writing. Nobody does
    // here, so a store that opened it like a plain file would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    JsonFileKeyValueStore store(fifo); // must not block
    EXPECT_FALSE(store.value("x"));
}

TEST(KeyValueStore, SuitesAreSeparateAndNamesAreSafe)
{
    auto a = KeyValueStore::suite("group.one");
    auto b = KeyValueStore::suite("group.two");
    ASSERT_TRUE(a && b);
    a->setValue("k", "a");
    EXPECT_FALSE(b->value("k"));
    // Asking again for the same name shows the change at once, with no flush in between.
    EXPECT_EQ(KeyValueStore::suite("group.one")->stringValue("k"), "a");
    // As file names these would be empty, point at a folder or its parent, or reach into another
    // folder, so no store is given for them.
    for (const char* bad : {"", ".", "..", "a/b", "../x"})
        EXPECT_EQ(KeyValueStore::suite(bad), nullptr) << bad;
}

namespace {

// Counts the times a file of the folder is replaced, as the kernel reports them: each atomic
// write is one rename onto the name. Read after each step: the kernel may fold events that wait
// unread into one.
class FileReplacements {
public:
    // The folder has to exist before it can be watched, and the watch has to be set before the
    // store writes, because earlier renames are not reported.
    FileReplacements(const std::filesystem::path& folder, std::string name) : m_name(std::move(name))
    {
        std::filesystem::create_directories(folder);
        // Non-blocking, so that the read in count() fails once no event is left, which ends its
        // loop, instead of waiting for the next one.
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
    }
    ~FileReplacements() { ::close(m_fd); }
    // Takes in the events that wait and answers with the total since the watch was set, not with
    // the number since the last call.
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // The kernel pads the name with null bytes and includes them in len, so the name
                // is compared as a C string. An event without a name has a len of 0.
                if (event->len > 0 && m_name == event->name)
                    ++m_count;
                // Records differ in length: the next one starts after the fixed part and this
                // one's padded name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    std::string m_name;
    int m_fd = -1;
    int m_count = 0;
};

} // namespace

TEST(KeyValueStore, ABurstOfChangesIsWrittenOnceAndWhole)
{
    TempDir dir;
    const auto file = dir / "prefs" / "defaults.json";
    FileReplacements writes(file.parent_path(), "defaults.json");
    auto scheduler = std::make_shared<platform::FakeScheduler>();
    JsonFileKeyValueStore store(file, scheduler);

    // A show setting up its screens: a hundred changes within a second.
    for (int index = 0; index < 100; ++index) {
        // The changes come 0.009 s apart, 0.9 s in all. Each begins the quiet time anew, so no
        // write falls due inside this loop.
        store.setValue("key" + std::to_string(index), index);
        scheduler->advance(platform::Seconds(0.009));
        landed();
        ASSERT_EQ(writes.count(), 0) << "nothing is written while the changes keep coming";
    }
    scheduler->advance(JsonFileKeyValueStore::quietBeforeWriting);
    landed();
    EXPECT_EQ(writes.count(), 1);
    JsonFileKeyValueStore reopened(file);
    EXPECT_EQ(reopened.snapshot().size(), 100u);
    EXPECT_EQ(reopened.integerValue("key99"), 99);

    // Changes that never rest are still written, never more than a few seconds behind.
    for (int index = 0; index < 24; ++index) {
        store.setValue("steady", index);
        scheduler->advance(platform::Seconds(0.5));
        landed();
        // -1 stands for a key that is not in the file yet, so the lag counts as 1 at index 0 and
        // as 9 at index 8.
        const auto written = JsonFileKeyValueStore(file).integerValue("steady").value_or(-1);
        // One change is made per 0.5 s, so the longest wait divided by 0.5 is the number of
        // changes the file may be behind.
        EXPECT_LE(index - written, JsonFileKeyValueStore::longestWait.count() / 0.5) << index;
        // The burst's one write, then one for each ten changes, or 5 s: the count is 1 up to index
        // 8, 2 from index 9 and 3 from index 19.
        EXPECT_EQ(writes.count(), 1 + (index + 1) / 10) << index;
    }
    EXPECT_EQ(writes.count(), 3);
    // Changes 20 to 23 still wait here, and a single write takes them together.
    scheduler->advance(JsonFileKeyValueStore::longestWait);
    landed();
    EXPECT_EQ(JsonFileKeyValueStore(file).integerValue("steady"), 23);
    EXPECT_EQ(writes.count(), 4);
}

TEST(KeyValueStore, ChangesFromAnotherThreadAreTimedOnTheMainThread)
{
    TempDir dir;
    const auto file = dir / "defaults.json";
    auto scheduler = std::make_shared<platform::FakeScheduler>();
    JsonFileKeyValueStore store(file, scheduler);
    std::thread([&store] { store.setValue("frame", 3); }).join();
    // Lets the main thread take up what the other thread's change left for it. Advancing the fake
    // time before this would find no write to time.
    QCoreApplication::sendPostedEvents();
    scheduler->advance(JsonFileKeyValueStore::quietBeforeWriting);
    landed();
    EXPECT_EQ(JsonFileKeyValueStore(file).integerValue("frame"), 3);
}

// A show's changes are written while it paints on the same thread: however long the disk takes
// (here the lane held), the changes and their timed write return at once, the values read from
// memory, every fsync is made on the lane, and the last change lands once the disk answers.
TEST(KeyValueStore, TheThreadThatChangesNeverWaitsForTheDisk)
{
    TempDir dir;
    const auto file = dir / "defaults.json";
    auto scheduler = std::make_shared<platform::FakeScheduler>();
    JsonFileKeyValueStore store(file, scheduler);
    std::mutex mutex;
    int syncs = 0;
    int syncsOnTheChangingThread = 0;
    // The recorder's callback may run on the lane's thread while the test runs on its own, hence
    // the lock around both counts.
    testing_support::SyncRecorder recorder([&](const testing_support::SyncRecorder::Sync&) {
        std::lock_guard lock(mutex);
        ++syncs;
        syncsOnTheChangingThread += platform::isMainThread() ? 1 : 0;
    });
    QSemaphore disk;
    // The semaphore starts at zero, so this task holds the lane until release() is called, and
    // writes asked for meanwhile queue up behind it.
    platform::ThreadTaskQueue::fileWrites().run([&disk] { disk.acquire(); });
    // Three values, each with its own timed write, and two syncs per write: that makes the 6
    // expected at the end. The advance must come back although the lane is held, or the test would
    // never reach release().
    for (int seconds = 4; seconds <= 6; ++seconds) {
        store.setValue("photoSeconds", seconds);
        scheduler->advance(JsonFileKeyValueStore::longestWait);
        EXPECT_EQ(store.integerValue("photoSeconds"), seconds);
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << "the disk has taken nothing yet";
    disk.release();
    landed();
    EXPECT_EQ(JsonFileKeyValueStore(file).integerValue("photoSeconds"), 6);
    std::lock_guard lock(mutex);
    EXPECT_EQ(syncs, 6) << "each timed write: the file, then its folder";
    EXPECT_EQ(syncsOnTheChangingThread, 0);
}

TEST(KeyValueStore, NothingWaitingIsLostWhenTheProgramEnds)
{
    TempDir dir;
    const struct {
        const char* name;
        // The store is passed as its owning pointer so that one of the endings can destroy it; the
        // others leave it alive.
        std::function<void(std::unique_ptr<JsonFileKeyValueStore>&)> end;
    } ends[] = {
        {"power-off announced", [](auto&) { platform::FakeShutdownMonitor().announce(true); }},
        {"display gone, no quit", [](auto&) { JsonFileKeyValueStore::flushAll(); }},
        {"store goes", [](auto& store) { store.reset(); }},
        {"quit", [](auto&) {
             // The quit is queued to run inside the event loop, because asking to quit before
             // exec() has started would have no effect.
             QTimer::singleShot(0, [] { QCoreApplication::quit(); });
             QCoreApplication::exec();
         }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        const auto file = dir / (std::string(end.name) + ".json");
        // This fake time is not advanced, so a value found on disk was put there by the ending and
        // not by the timed write.
        auto scheduler = std::make_shared<platform::FakeScheduler>();
        auto store = std::make_unique<JsonFileKeyValueStore>(file, scheduler);
        store->setValue("slideshowSettings", "chosen");
        end.end(store);
        EXPECT_EQ(JsonFileKeyValueStore(file).stringValue("slideshowSettings"), "chosen");
        if (store && std::string_view(end.name) == "quit") {
            // What the quit's other receivers still change goes straight to disk.
            store->setValue("windowFrame", 1);
            EXPECT_EQ(JsonFileKeyValueStore(file).integerValue("windowFrame"), 1);
        }
    }
    platform::FakeShutdownMonitor().announce(false); // a cancelled power-off writes nothing
}

TEST(KeyValueStore, AFailedWriteFailsKeepsTheLastWholeFileAndIsTriedAgain)
{
    TempDir dir;
    const auto folder = dir / "prefs";
    const auto file = folder / "defaults.json";
    auto scheduler = std::make_shared<platform::FakeScheduler>();
    JsonFileKeyValueStore store(file, scheduler);
    // One good write first, so that there is a whole file whose bytes can be compared after the
    // failures.
    store.setValue("kept", 1);
    ASSERT_FALSE(store.flush());
    const std::string before = testing_support::readFile(file);

    std::vector<std::string> logged;
    // The sink is shared by the whole process and refers to a local vector, so it has to be taken
    // out again before the test returns.
    platform::Logger::setSink([&logged](platform::LogLevel, const std::string&, const std::string& message) {
        logged.push_back(message);
    });
    {
        // The folder cannot be made: its place is a file.
        auto blocked = std::make_unique<JsonFileKeyValueStore>(dir / "blocked" / "prefs" / "defaults.json",
                                                               std::make_shared<platform::FakeScheduler>());
        testing_support::writeFile(dir / "blocked", "in the way");
        blocked->setValue("lost", 2);
        EXPECT_TRUE(blocked->flush());
    }
    EXPECT_EQ(logged.size(), 2u) << "flushed, then tried once more as the store went";

    // The file's own name is taken by a folder.
    std::filesystem::rename(file, dir / "saved.json");
    // A file cannot be renamed onto a folder, so the last step of an atomic write fails here while
    // the surrounding folder still takes new files.
    std::filesystem::create_directories(file / "in-the-way");
    store.setValue("more", 3);
    scheduler->advance(JsonFileKeyValueStore::longestWait);
    landed();
    // Two messages came from the blocked store, and the timed write adds the third. The flush()
    // that follows adds the fourth.
    EXPECT_EQ(logged.size(), 3u);
    EXPECT_TRUE(store.flush()) << "the failure is answered, not taken for a write";
    platform::Logger::setSink({});
    EXPECT_EQ(logged.size(), 4u);

    std::filesystem::remove_all(file);
    std::filesystem::rename(dir / "saved.json", file);
    EXPECT_EQ(testing_support::readFile(file), before) << "the last whole file stays";
    // No value was changed since the failure: the store still holds the change as unwritten, and
    // this flush must write it.
    EXPECT_FALSE(store.flush()) << "the values are written once the folder takes them";
    EXPECT_EQ(JsonFileKeyValueStore(file).integerValue("more"), 3);
}

TEST(KeyValueStore, AProcessKilledAtAnyMomentLeavesAWholeDocument)
{
    TempDir dir;
    const auto file = dir / "defaults.json";
    // A fixed seed, so that each run draws the same series of delays.
    std::mt19937 random(47);
    for (int kill = 0; kill < 12; ++kill) {
        SCOPED_TRACE(kill);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Bursts of changes, each written once it rests, for as long as it lives.
            auto scheduler = std::make_shared<platform::FakeScheduler>();
            JsonFileKeyValueStore store(file, scheduler);
            for (int round = 0;; ++round) {
                // All fifty keys get the same round number, which lets the parent tell a mixture
                // of two bursts from a whole one.
                for (int index = 0; index < 50; ++index)
                    store.setValue("key" + std::to_string(index), round);
                scheduler->advance(JsonFileKeyValueStore::longestWait);
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(2000, 40000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child makes sure it is gone before the file is read and before the next
        // child starts. The file stays between kills, so a later child killed before its first
        // write must leave the earlier document intact.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            continue; // killed before its first write
        // With exceptions turned off, broken text gives a discarded value, which is not an object
        // and so fails the next check.
        const auto document = nlohmann::json::parse(testing_support::readFile(file), nullptr, false);
        ASSERT_TRUE(document.is_object()) << "never half a document";
        ASSERT_EQ(document.size(), 50u) << "every change of a burst, or none of it";
        for (const auto& [key, round] : document.items())
            EXPECT_EQ(round, document["key0"]) << key;
    }
}
