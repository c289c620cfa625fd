#pragma once

#include "Platform/Scheduler.h"

#include <QLocale>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace testing_support {

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

void writeFile(const std::filesystem::path& file, std::string_view contents);

// Runs what is queued until a round leaves nothing to do: `finishWork` waits for the work off
// the main thread (decodes, file queues), then the main thread's events run until none is
// left. However many steps a result takes to reach the screen, it has arrived when this
// returns. At most `maximumRounds` rounds, so a timer that keeps firing cannot hold a test for
// ever; answers whether everything went quiet.
bool settleUntilQuiet(const std::function<void()>& finishWork, int maximumRounds = 50);
std::string readFile(const std::filesystem::path& file);

// The process's C locale and Qt's default locale both set to `name` for one test (as a program
// started under that LANG has them), put back after. `available()` is false when the system has
// no such locale generated.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool available() const { return m_available; }

private:
    std::string m_previous;
    QLocale m_previousDefault;
    bool m_available = false;
};

// For as long as it lives, this thread meets file permissions as an ordinary user does (the
// families' computers run the programs as one), even when the tests run as root: its file
// system identity becomes nobody's, which also drops root's power to read past permissions.
// Does nothing when the process is not root.
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool m_switched = false;
};

// Runs the event loop until the condition holds; false when it still does not at the limit.
// A condition read from outside the process (an X server's state) is read every `pause`.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60),
               std::chrono::milliseconds pause = std::chrono::milliseconds(0));

// Installs a fake scheduler and its two clocks as the process-wide ones for one test.
// `advance` moves time for both clocks and fires the timers due; setting the wall clock
// alone is a change of the system time.
class FakeTime {
public:
    FakeTime();
    ~FakeTime();
    platform::FakeScheduler& scheduler() { return *m_scheduler; }
    platform::FakeClock& clock() { return m_scheduler->fakeClock(); }
    platform::FakeMonotonicClock& monotonicClock() { return m_scheduler->fakeMonotonicClock(); }
    std::shared_ptr<platform::FakeScheduler> shared() const { return m_scheduler; }
    void advance(double seconds) { m_scheduler->advance(platform::Seconds(seconds)); }

private:
    std::shared_ptr<platform::FakeScheduler> m_scheduler;
};

// Every test starts with empty in-memory preferences, storage under a temporary folder and
// a fake display-sleep inhibitor, so no test touches the user's own files or session.
void resetProcessServices();
void installProcessServicesListener();

} // namespace testing_support
