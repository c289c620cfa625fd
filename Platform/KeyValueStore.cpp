/*
 * Keeps preferences as JSON values by key, in memory or backed by a file per store. The
 * process-wide standard store and the named suites are made on first use and then shared. In a
 * file store each change marks the values dirty and sets a timer, so a burst of changes becomes
 * one write; the document is turned into text under the values' lock and handed to the
 * file-writing queue. At the application's quit every live store is written, and from then on each
 * change waits until it is on disk.
 */
#include "Platform/KeyValueStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/StorageLocations.h"
#include "Platform/Tasks.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

namespace platform {

namespace {
// Marks an object that stands for raw bytes rather than for ordinary JSON.
constexpr const char* dataMember = "$data";
constexpr std::size_t maxDocumentBytes = 64u * 1024u * 1024u;

// `mutex` guards all the other members. Dropping `standard` or a suite here makes the next request
// open it anew.
struct StandardStores {
    std::mutex mutex;
    std::string programName = "DisplayEngine";
    std::shared_ptr<KeyValueStore> standard;
    std::map<std::string, std::shared_ptr<KeyValueStore>> suites;
};

StandardStores& stores()
{
    static StandardStores value;
    return value;
}

std::filesystem::path storeFolder(const std::string& programName)
{
    return StorageLocations::current().base(StorageDirectory::configuration) / programName;
}

// Every file store alive, so that a quit or a power-off reaches the ones not yet written.
struct LiveFileStores {
    std::mutex mutex;
    std::set<JsonFileKeyValueStore*> stores;
};

LiveFileStores& liveFileStores()
{
    static auto* value = new LiveFileStores; // never destroyed: stores may outlive static destruction
    return *value;
}

// The registry stays locked throughout, so a store's destructor waits until the visit is over.
// `each` must not create or destroy a file store, which would take the same lock again.
template <typename Each>
void forEveryFileStore(Each each)
{
    auto& live = liveFileStores();
    std::lock_guard lock(live.mutex);
    for (JsonFileKeyValueStore* store : live.stores)
        each(*store);
}

// Once an application exists, its quit writes every store: no timer runs after the loop ends.
void writeEveryStoreAtQuit()
{
    static std::atomic<bool> watching = false;
    auto* application = QCoreApplication::instance();
    // The application is tested first, so a change made before it exists does not use up the one
    // connection.
    if (!application || watching.exchange(true))
        return;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                     [] { JsonFileKeyValueStore::flushAllAndWriteThrough(); });
}

bool onMainThread()
{
    const auto* application = QCoreApplication::instance();
    // With no application there is no other thread to post to, so the calling thread counts as the
    // main one.
    return !application || QThread::currentThread() == application->thread();
}

// The name becomes a single part of a path; a slash or ".." would lead out of the folder meant for
// it.
bool isSafeFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

// The typed readers do not convert between kinds: a stored "true" string is no bool and reads as
// nothing.
std::optional<bool> KeyValueStore::boolValue(const std::string& key) const
{
    auto found = value(key);
    if (found && found->is_boolean())
        return found->get<bool>();
    return std::nullopt;
}

std::optional<double> KeyValueStore::doubleValue(const std::string& key) const
{
    auto found = value(key);
    if (found && found->is_number())
        return found->get<double>();
    return std::nullopt;
}

std::optional<std::int64_t> KeyValueStore::integerValue(const std::string& key) const
{
    auto found = value(key);
    if (!found || !found->is_number())
        return std::nullopt;
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    const double number = found->get<double>();
    // The bounds lie just inside the 64-bit range, as casting a double beyond it is undefined.
    // Within them the fraction is cut off: 3.7 gives 3 and -3.7 gives -3.
    if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<std::string> KeyValueStore::stringValue(const std::string& key) const
{
    auto found = value(key);
    if (found && found->is_string())
        return found->get<std::string>();
    return std::nullopt;
}

std::optional<std::string> KeyValueStore::dataValue(const std::string& key) const
{
    auto found = value(key);
    return found ? decodeData(*found) : std::nullopt;
}

void KeyValueStore::setData(const std::string& key, const std::string& bytes)
{
    setValue(key, encodeData(bytes));
}

// Base64, because JSON strings hold text and the bytes need not be valid UTF-8.
nlohmann::json KeyValueStore::encodeData(const std::string& bytes)
{
    const QByteArray base64 = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    return nlohmann::json{{dataMember, base64.toStdString()}};
}

std::optional<std::string> KeyValueStore::decodeData(const nlohmann::json& value)
{
    // The marker must be the only member, so a larger object that happens to contain it is not
    // taken for bytes.
    if (!value.is_object() || value.size() != 1 || !value.contains(dataMember) ||
        !value[dataMember].is_string())
        return std::nullopt;
    const auto& text = value[dataMember].get_ref<const std::string&>();
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded.toStdString();
}

// The reference owns nothing: after setStandard or setProgramName the store lives on only if
// someone holds a shared_ptr to it.
KeyValueStore& KeyValueStore::standard() { return *standardShared(); }

std::shared_ptr<KeyValueStore> KeyValueStore::standardShared()
{
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    if (!all.standard)
        all.standard = std::make_shared<JsonFileKeyValueStore>(storeFolder(all.programName) / "defaults.json");
    return all.standard;
}

void KeyValueStore::setStandard(std::shared_ptr<KeyValueStore> store)
{
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    all.standard = std::move(store);
    all.suites.clear();
}

std::shared_ptr<KeyValueStore> KeyValueStore::suite(const std::string& name)
{
    if (!isSafeFileName(name))
        return nullptr;
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    // Callers asking for one name share one store, so they see each other's changes instead of
    // overwriting the file with separate copies.
    auto& slot = all.suites[name];
    if (!slot) {
        // A test that replaced the standard store gets in-memory suites too.
        if (all.standard && !dynamic_cast<JsonFileKeyValueStore*>(all.standard.get()))
            slot = std::make_shared<InMemoryKeyValueStore>();
        else
            slot = std::make_shared<JsonFileKeyValueStore>(storeFolder(all.programName) / (name + ".json"));
    }
    return slot;
}

void KeyValueStore::setProgramName(const std::string& name)
{
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    // Setting the current name again keeps the open stores. A new name drops them all, including
    // one given to setStandard.
    if (isSafeFileName(name) && name != all.programName) {
        all.programName = name;
        all.standard.reset();
        all.suites.clear();
    }
}

std::string KeyValueStore::programName()
{
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    return all.programName;
}

std::optional<nlohmann::json> InMemoryKeyValueStore::value(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

void InMemoryKeyValueStore::setValue(const std::string& key, nlohmann::json value)
{
    std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
    // Called with the lock held, so what it runs must not lock `m_mutex` again.
    changed(m_values);
}

void InMemoryKeyValueStore::removeValue(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    // Removing a key that is not there counts as no change and causes no write.
    if (m_values.erase(key) != 0)
        changed(m_values);
}

nlohmann::json InMemoryKeyValueStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

JsonFileKeyValueStore::JsonFileKeyValueStore(std::filesystem::path file, std::shared_ptr<Scheduler> scheduler)
    : m_file(std::move(file)), m_scheduler(scheduler ? std::move(scheduler) : Scheduler::currentShared())
{
    std::string text;
    if (!readFileBounded(m_file, maxDocumentBytes, text)) {
        // Parsing without exceptions gives a discarded value on bad text, which is not an object
        // and so ends in the log message.
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_object())
            m_values = std::move(parsed);
        else
            Logger("defaults").error("Ignoring unreadable preferences file " + m_file.string());
    }
    // Registered last, once the values are loaded, so a flush of all stores never meets a
    // half-built one.
    auto& live = liveFileStores();
    std::lock_guard lock(live.mutex);
    live.stores.insert(this);
}

JsonFileKeyValueStore::~JsonFileKeyValueStore()
{
    {
        // Leaves the registry before the last flush, and in its own block, so the registry is not
        // locked while the disk is waited for.
        auto& live = liveFileStores();
        std::lock_guard lock(live.mutex);
        live.stores.erase(this);
    }
    flush();
}

namespace {
void waitForFileWrites() { ThreadTaskQueue::fileWrites().waitForWorkers(); }
} // namespace

std::error_code JsonFileKeyValueStore::flush()
{
    // A write the lane has not made yet may still fail and leave the values unwritten.
    waitForFileWrites();
    std::shared_ptr<std::error_code> written;
    {
        std::lock_guard lock(m_mutex);
        written = writeLocked();
    }
    waitForFileWrites();
    // The worker fills in the result, so it may be read only after the wait. Null means there was
    // nothing to write, which counts as success.
    return written ? *written : std::error_code();
}

void JsonFileKeyValueStore::flushAll()
{
    forEveryFileStore([](JsonFileKeyValueStore& store) { store.flush(); });
    waitForFileWrites();
}

void JsonFileKeyValueStore::flushAllAndWriteThrough()
{
    // Lets earlier writes finish first, so that one that failed has set its flag and is tried
    // again below.
    waitForFileWrites();
    forEveryFileStore([](JsonFileKeyValueStore& store) {
        std::lock_guard lock(store.m_mutex);
        store.m_writeThrough = true;
        store.writeLocked();
        // Gone before the application: a timer must not outlive its event loop.
        store.m_timer.reset();
    });
    waitForFileWrites();
}

void JsonFileKeyValueStore::changed(const nlohmann::json&)
{
    const MonotonicTime now = m_scheduler->monotonicClock().now();
    // Only the first change since the last write sets this time, from which the longest wait is
    // counted.
    if (!m_dirty)
        m_firstChange = now;
    m_dirty = true;
    m_lastChange = now;
    if (m_writeThrough) {
        // No timer runs any more and the end may come at any moment: on disk before the change
        // is answered. The lane never takes the values' lock, so it is waited for holding it.
        writeLocked();
        waitForFileWrites();
        return;
    }
    writeEveryStoreAtQuit();
    if (onMainThread()) {
        arm();
        return;
    }
    // The timer belongs to the main thread, so arming is posted there. The weak pointer is empty
    // if the store has gone by the time the call runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = std::weak_ptr<JsonFileKeyValueStore*>(m_self)] {
            if (const auto store = self.lock()) {
                std::lock_guard lock((*store)->m_mutex);
                (*store)->arm();
            }
        },
        Qt::QueuedConnection);
}

// With the values' lock held, on the scheduler's thread: the write waits for the changes to
// rest a moment, but never long after the first of them.
void JsonFileKeyValueStore::arm()
{
    // A posted call can arrive after the values were written or the timers ended; there is then
    // nothing to arm.
    if (!m_dirty || m_writeThrough)
        return;
    // Each new change pushes the first time back but not the second, so a steady stream of changes
    // still gets written.
    const MonotonicTime due = std::min(m_lastChange + toDuration(quietBeforeWriting),
                                       m_firstChange + toDuration(longestWait));
    const Seconds delay = std::max(Seconds(0), std::chrono::duration_cast<Seconds>(due - m_scheduler->monotonicClock().now()));
    m_timer = m_scheduler->schedule(delay, Repeat::once, [this] {
        std::lock_guard lock(m_mutex);
        writeLocked();
    });
}

// Needs the values' lock. With nothing dirty, an earlier failure still forces a write, and the
// exchange clears the flag so that it is not repeated after a success.
std::shared_ptr<std::error_code> JsonFileKeyValueStore::writeLocked()
{
    if (!m_dirty && !m_failed->exchange(false))
        return nullptr;
    // Invalid UTF-8 in a value must not make the whole document unwritable.
    std::string text = m_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // A failure is tried again with the next change, which waits as a first one does, or at the end.
    m_dirty = false;
    auto written = std::make_shared<std::error_code>();
    // The task holds its own path, text and shared flags, not the store, so it needs neither the
    // lock nor a store that is still alive.
    ThreadTaskQueue::fileWrites().run([file = m_file, text = std::move(text), failed = m_failed, written] {
        *written = writeFileAtomically(file, text);
        if (*written) {
            Logger("defaults").error("Could not save preferences to " + file.string() + ": " + written->message());
            failed->store(true);
        }
    });
    return written;
}

} // namespace platform
