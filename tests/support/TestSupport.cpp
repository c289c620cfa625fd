/*
 * Gives tests temporary folders, file helpers, event loop waits, and scoped changes of locale,
 * file identity and time. The scoped classes make their change in the constructor and undo it in
 * the destructor, so their lifetime marks how long it holds. Process-wide services are replaced by
 * a listener that googletest calls as each test starts, with their storage in one folder that
 * lasts as long as the process.
 */
#include "support/TestSupport.h"

#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/KeyValueStore.h"
#include "Platform/StorageLocations.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir()
{
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
        ("orvella-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// The condition is read before the deadline is looked at, so one that already holds succeeds even
// with a limit of zero, and one that came true during the last pause still counts.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit, std::chrono::milliseconds pause)
{
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Without an application object there are no events to run, and the loop only polls.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    return true;
}

AsOrdinaryUser::AsOrdinaryUser()
{
    if (::geteuid() != 0)
        return;
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t user = nobody ? nobody->pw_uid : 65534;
    const gid_t group = nobody ? nobody->pw_gid : 65534;
    ::setfsgid(group);
    ::setfsuid(user);
    m_switched = true;
}

// Has to run on the thread that made the object, since Linux keeps the file system ids per thread.
// The effective user stayed root throughout, which is what permits the way back.
AsOrdinaryUser::~AsOrdinaryUser()
{
    if (!m_switched)
        return;
    ::setfsuid(0);
    ::setfsgid(0);
}

// A null name only asks for the current locale. The answer is copied because later setlocale calls
// may overwrite it. `m_previousDefault` is constructed before the body runs and so captures Qt's
// old default.
ScopedLocale::ScopedLocale(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr))
{
    // When the locale is missing the C locale stays as it was, while Qt's default still changes.
    m_available = std::setlocale(LC_ALL, name) != nullptr;
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
}

ScopedLocale::~ScopedLocale()
{
    std::setlocale(LC_ALL, m_previous.c_str());
    QLocale::setDefault(m_previousDefault);
}

bool settleUntilQuiet(const std::function<void()>& finishWork, int maximumRounds)
{
    // Events run in one round may start new work off the main thread, which the next round's
    // `finishWork` waits for. With 100 passes a round, the default 50 rounds stop after 5000
    // passes at most.
    for (int round = 0; round < maximumRounds; ++round) {
        finishWork();
        QCoreApplication::sendPostedEvents();
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        bool ran = false;
        // Each pass runs what is due now; one that finds nothing means the main thread is idle.
        for (int pass = 0; pass < 100 && dispatcher && dispatcher->processEvents(QEventLoop::AllEvents); ++pass)
            ran = true;
        if (!ran)
            return true;
    }
    return false;
}

void writeFile(const std::filesystem::path& file, std::string_view contents)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

FakeTime::FakeTime() : m_scheduler(std::make_shared<platform::FakeScheduler>())
{
    platform::Scheduler::setCurrent(m_scheduler);
    // Both clocks come from the same scheduler, so timers and clock readings move together.
    platform::Clock::setCurrent(m_scheduler->sharedClock());
    platform::MonotonicClock::setCurrent(m_scheduler->sharedMonotonicClock());
}

FakeTime::~FakeTime()
{
    platform::Scheduler::setCurrent(nullptr);
    platform::Clock::setCurrent(nullptr);
    platform::MonotonicClock::setCurrent(nullptr);
}

namespace {
class ProcessServicesListener final : public ::testing::EmptyTestEventListener {
public:
    // googletest calls this before it constructs the test's fixture, so fixture constructors
    // already meet the fresh services.
    void OnTestStart(const ::testing::TestInfo&) override { resetProcessServices(); }
};

// Removed when the process ends: every test case runs in a process of its own, so a folder
// left behind each time adds up to thousands.
std::filesystem::path storageRoot()
{
    static const TempDir root;
    return root.path();
}
} // namespace

// The store and the inhibitor are new on each call, but the storage folder is the same one
// throughout the process, so files left there outlast a reset.
void resetProcessServices()
{
    platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
    platform::StorageLocations::setCurrent(std::make_shared<platform::FixedStorageLocations>(storageRoot()));
    platform::DisplaySleepInhibitor::setCurrent(std::make_shared<platform::FakeDisplaySleepInhibitor>());
    // Qt's own settings (the file dialog's last folder and view) stay out of the user's
    // ~/.config/QtProject.conf.
    const QString qtSettings = QString::fromStdString((storageRoot() / "qt-settings").string());
    // Affects only QSettings objects created afterwards.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtSettings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qtSettings);
}

// googletest takes ownership of the listener. Each call appends another, so once per process is
// enough, before the tests run.
void installProcessServicesListener()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessServicesListener);
}

} // namespace testing_support
