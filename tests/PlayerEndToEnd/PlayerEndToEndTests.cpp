#include "Player/Heartbeat.h"
#include "Player/PlayerPayload.h"
#include "Player/ResumeRecord.h"
#include "Player/Views/HoldingPictures.h"
#include "Player/Views/PlayerAppDelegate.h"
#include "Player/Views/PlayerHeartbeat.h"
#include "Player/Views/PlayerHoldingView.h"
#include "Player/Views/PlayerWindow.h"

#include "DisplayEngine/Bundle/BundleWriter.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Manager/Views/SlideshowWindow.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/Log.h"
#include "Platform/MemoryPages.h"
#include "Platform/Tasks.h"
#include "Platform/TerminationSignals.h"
#include "support/FirstShowings.h"
#include "support/TestSupport.h"
#include "support/MediaFixtures.h"
#include "support/SwayViews.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <qpa/qwindowsysteminterface.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace player;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {
const fs::path payloadParent = TAVREL_PAYLOAD_PARENT;
const fs::path threeScreens = fs::path(ORVELLA_FIXTURES) / "three-screens.json";

using testing_support::waitUntil;

std::vector<PlayerWindow*> playerWindows()
{
    std::vector<PlayerWindow*> windows;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<PlayerWindow*>(widget); window && window->isVisible())
            windows.push_back(window);
    }
    return windows;
}

std::vector<engine::SlideshowWindow*> wallWindows()
{
    std::vector<engine::SlideshowWindow*> windows;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<engine::SlideshowWindow*>(widget); window && window->isVisible())
            windows.push_back(window);
    }
    return windows;
}

// Something of the bundle's strongly coloured photos: no black, grey or white of an empty or
// loading wall.
bool showsAPhoto(QWidget& window)
{
    const QImage picture = window.grab().toImage();
    for (int y = 0; y < picture.height(); y += 16) {
        for (int x = 0; x < picture.width(); x += 16) {
            const QColor colour = picture.pixelColor(x, y);
            if (colour.hsvSaturation() > 150 && colour.value() > 150)
                return true;
        }
    }
    return false;
}

bool isRed(QColor colour) { return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60; }

// A bundle exported with the real writer and the built payload from generated photos and a
// video, then copied to another folder, as a stick would be.
class ExportedBundle {
public:
    // branded: a funeral home's name and logo, the logo also drawn over the walls.
    explicit ExportedBundle(engine::SlideshowDisplayMode mode = engine::SlideshowDisplayMode::standard, bool branded = false,
                            engine::CollageLayout layout = engine::CollageLayout::flow)
    {
        const auto sources = m_dir / "photos";
        fs::create_directories(sources);
        media_fixtures::makeSolidPhoto(sources / "1-red.jpg", {900, 600}, QColor(230, 20, 20), "JPEG", 92);
        media_fixtures::makeSolidPhoto(sources / "2-green.jpg", {900, 600}, QColor(20, 200, 20), "JPEG", 92);
        media_fixtures::makeSolidPhoto(sources / "3-blue.jpg", {600, 900}, QColor(20, 20, 230), "JPEG", 92);
        media_fixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=10", "-pix_fmt", "yuv420p",
                QString::fromStdString((sources / "4-clip.mp4").string())});

        engine::BundleWriteRequest request(m_dir / "stick", "Service");
        fs::create_directories(request.destinationDirectory);
        request.sourceFolders = {sources};
        request.flavor = engine::BundleFlavor::withPlayer;
        request.playerPayloadDirectory = payloadParent;
        request.playback.sort = engine::BundleSort::sequential;
        request.playback.mode = mode;
        request.playback.collageLayout = layout;
        if (branded) {
            media_fixtures::makeSolidPhoto(m_dir / "logo.png", {200, 100}, QColor(240, 200, 40), "PNG");
            engine::BundleBrandingWriteInput branding;
            branding.setDisplayName("Hollis & Sons");
            branding.setLogoSourceURL(m_dir / "logo.png");
            engine::BrandOverlaySettings overlay;
            overlay.enabled = true;
            branding.setOverlay(overlay);
            request.branding = branding;
        }
        const auto result = engine::BundleWriter::write(request, platform::Clock::current().now(), {}, {});
        EXPECT_TRUE(result.succeeded()) << result.errorMessage().value_or("");
        m_copy = m_dir / "elsewhere" / "Service";
        fs::create_directories(m_copy.parent_path());
        fs::copy(*result.bundleURL(), m_copy, fs::copy_options::recursive);
        const auto manifest = nlohmann::json::parse(testing_support::readFile(m_copy / "bundle.json"));
        m_bundleId = manifest["bundle_id"].get<std::string>();
        m_firstItemId = manifest["items"][0]["id"].get<std::string>();
    }

    const fs::path& root() const { return m_copy; }
    fs::path temp(const std::string& name) const { return m_dir / name; }
    const std::string& bundleId() const { return m_bundleId; }
    const std::string& firstItemId() const { return m_firstItemId; }

private:
    TempDir m_dir;
    fs::path m_copy;
    std::string m_bundleId;
    std::string m_firstItemId;
};

// The built player started as a separate process, with its own home and no library path.
class PlayerProcess {
public:
    // Three offscreen screens, or with a Wayland socket the Wayland session that owns it.
    // firstOnPath: a folder of programs the launcher finds before the system's.
    PlayerProcess(const QString& program, const QStringList& arguments, const fs::path& home,
                  const QString& waylandSocket = {}, const fs::path& firstOnPath = {},
                  const std::vector<std::pair<QString, QString>>& more = {})
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        if (!firstOnPath.empty()) {
            environment.insert(QStringLiteral("PATH"), QString::fromStdString(firstOnPath.string()) + QLatin1Char(':')
                                   + environment.value(QStringLiteral("PATH")));
        }
        for (const auto& [name, value] : more)
            environment.insert(name, value);
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
        if (waylandSocket.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                               QStringLiteral("offscreen:configfile=") + QString::fromStdString(threeScreens.string()));
        } else {
            // As a desktop session starts programs: Qt chooses the platform itself.
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.remove(QStringLiteral("DISPLAY"));
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandSocket);
        }
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const auto folder = home / variable;
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all);
            environment.insert(QString::fromUtf8(variable), QString::fromStdString(folder.string()));
        }
        m_dataHome = home / "XDG_DATA_HOME";
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        m_process.waitForStarted(10000);
    }
    ~PlayerProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    std::optional<ResumeRecord> record(const std::string& bundleId) const
    {
        return ResumeRecord::load(bundleId, {}, m_dataHome / "OrvellaPlayer" / "resume");
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // To the launcher, as a closed terminal, a logout or Ctrl+C sends it.
    void signalLauncher(int signal) const { ::kill(static_cast<pid_t>(launcherPid()), signal); }
    qint64 launcherPid() const { return m_process.processId(); }
    bool waitForEnd(int milliseconds) { return m_process.waitForFinished(milliseconds); }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    // The player's own process: started by its launcher, the launcher's child that runs it (the
    // launcher waits for it, to start it again should the stick take its code).
    qint64 pid() const
    {
        const auto launcher = std::to_string(m_process.processId());
        std::istringstream children(testing_support::readFile(fs::path("/proc") / launcher / "task" / launcher / "children"));
        for (std::string child; children >> child;) {
            if (testing_support::readFile(fs::path("/proc") / child / "cmdline").find(std::string("--argv0\0", 8))
                != std::string::npos)
                return std::stoll(child);
        }
        return m_process.processId();
    }
    // The files the player has mapped, as /proc names them.
    std::string mappedFiles() const
    {
        return testing_support::readFile(fs::path("/proc") / std::to_string(pid()) / "maps");
    }
    std::string output()
    {
        return "exit " + std::to_string(m_process.exitCode()) + (m_process.exitStatus() == QProcess::CrashExit ? " (crash)" : "")
            + ": " + said();
    }
    // All it has written so far.
    std::string said()
    {
        m_said += m_process.readAll().toStdString();
        return m_said;
    }

private:
    QProcess m_process;
    std::string m_said;
    fs::path m_dataHome;
};
} // namespace

TEST(PlayerEndToEnd, TheSuiteRunsOnThreeScreens) { ASSERT_EQ(QGuiApplication::screens().size(), 3); }

TEST(PlayerEndToEnd, OpensTheBundleBesideItShowsTheFirstPhotoOnEveryScreenAndRecordsIt)
{
    ExportedBundle exported;
    ASSERT_TRUE(fs::is_directory(exported.root() / "Tavrel"));
    ASSERT_TRUE(fs::is_directory(exported.root() / "player" / "linux-x86_64" / "Tavrel"));
    EXPECT_NE(testing_support::readFile(exported.root() / "README.txt").find("sh Tavrel/Tavrel"), std::string::npos);
    TempDir resume;
    bool terminated = false;
    PlayerAppDelegate delegate({exported.root() / "Tavrel", [&] { terminated = true; }, resume.path(), false});
    delegate.launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLookingForBundle(); }));
    ASSERT_TRUE(delegate.engine());
    EXPECT_TRUE(delegate.holdingWindows().empty());

    // A window smaller than the decoded photo shows it once a worker has scaled it.
    ASSERT_TRUE(waitUntil([] {
        const auto windows = playerWindows();
        return windows.size() == 3 && std::all_of(windows.begin(), windows.end(), [](auto* w) {
            const QImage picture = w->grab().toImage();
            return !w->image().isNull() && isRed(picture.pixelColor(picture.width() / 2, picture.height() / 2));
        });
    }));
    const auto screens = QGuiApplication::screens();
    for (auto* window : playerWindows()) {
        const bool onAScreen = std::any_of(screens.begin(), screens.end(),
                                           [&](QScreen* screen) { return screen->geometry() == window->geometry(); });
        EXPECT_TRUE(onAScreen);
        const QImage picture = window->grab().toImage();
        EXPECT_TRUE(isRed(picture.pixelColor(picture.width() / 2, picture.height() / 2)));
        // Whole and as large as it fits: it touches two opposite edges and crosses none.
        const QRect shown = window->pictureRect();
        EXPECT_TRUE(window->rect().contains(shown));
        EXPECT_TRUE(shown.width() == window->width() || shown.height() == window->height());
    }
    // Written on the show's own lane, soon after the photo.
    std::optional<ResumeRecord> record;
    ASSERT_TRUE(waitUntil([&] { return (record = ResumeRecord::load(exported.bundleId(), {}, resume.path())).has_value(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(record->itemIndex, 0);
    EXPECT_EQ(record->itemId, exported.firstItemId());
    EXPECT_TRUE(delegate.engine()->isKeepingDisplayAwake());

    delegate.exitPlayer();
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(delegate.engine());
    EXPECT_TRUE(playerWindows().empty());
}

// The holding screen a stand-in would show is left for every monitor as it is now: one plugged
// in or changed during the show gets the player's own picture for its size.
TEST(PlayerEndToEnd, AMonitorChangedDuringTheShowGetsTheHoldingPictureOfItsNewSize)
{
    ExportedBundle exported;
    TempDir resume;
    TempDir run;
    PlayerAppDelegate::Options options{exported.root() / "Tavrel", [] {}, resume.path(), false};
    options.holdingPictures = run.path();
    PlayerAppDelegate delegate(std::move(options));
    delegate.launch();
    const auto left = [&](QSize size) { return !HoldingPictures::read(run.path(), size).isNull(); };
    ASSERT_TRUE(waitUntil([&] { return left({1280, 720}) && left({1024, 768}); }));

    auto* changed = QGuiApplication::screens().at(1);
    const QRect larger(changed->geometry().topLeft(), QSize(1600, 900));
    QWindowSystemInterface::handleScreenGeometryChange(changed, larger, larger);
    QWindowSystemInterface::flushWindowSystemEvents();
    ASSERT_EQ(changed->geometry(), larger);
    ASSERT_TRUE(waitUntil([&] { return left({1600, 900}); }));
    EXPECT_EQ(HoldingPictures::read(run.path(), {1600, 900}), HoldingPictures::draw({1600, 900}, std::nullopt, {}));
    delegate.exitPlayer();
}

TEST(PlayerEndToEnd, APhotoWallBundleShowsAWallOnEveryScreen)
{
    ExportedBundle exported(engine::SlideshowDisplayMode::collage);
    TempDir resume;
    bool terminated = false;
    PlayerAppDelegate delegate({exported.root() / "Tavrel", [&] { terminated = true; }, resume.path(), false});
    delegate.launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLookingForBundle(); }));
    ASSERT_TRUE(delegate.engine());
    EXPECT_EQ(delegate.engine()->style(), PlayerStyle::photoWall);
    EXPECT_TRUE(delegate.engine()->isWallUp());

    ASSERT_TRUE(delegate.manager());
    auto& manager = *delegate.manager();
    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(manager.activeSlideshowCount(), 3);
    for (auto* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
        engine::ScreenRef handle;
        for (const auto& candidate : manager.screens().screens()) {
            if (candidate->name() == screen->name())
                handle = candidate;
        }
        const auto wall = manager.slideshow(handle);
        ASSERT_TRUE(wall);
        EXPECT_EQ(wall->viewModel->displayMode(), engine::SlideshowDisplayMode::collage);
        EXPECT_EQ(wall->viewModel->collageLayout(), engine::CollageLayout::flow);
        // The three photos and the video's poster still.
        EXPECT_EQ(wall->viewModel->images().size(), 4u);
    }
    EXPECT_TRUE(playerWindows().empty()) << "the engine's walls show the photos, not the player's windows";
    // Each wall's window shows once a worker has put the memory of its picture in place.
    ASSERT_TRUE(waitUntil([] { return wallWindows().size() == 3; })) << wallWindows().size() << " wall windows shown";
    const auto windows = wallWindows();
    for (auto* window : windows) {
        EXPECT_EQ(window->kind(), engine::SlideshowWindow::Kind::kiosk);
        const bool coversAScreen = std::any_of(screens.begin(), screens.end(),
                                               [&](QScreen* screen) { return screen->geometry() == window->geometry(); });
        EXPECT_TRUE(coversAScreen);
        EXPECT_TRUE(waitUntil([&] { return showsAPhoto(*window); })) << "a wall of photos, not a black screen";
    }

    // Space pauses every wall, the walls keep the keys working through the player's window.
    ASSERT_TRUE(delegate.keys().handle(Qt::Key_Space, Qt::NoModifier));
    for (const auto& [id, wall] : manager.activeSlideshows())
        EXPECT_TRUE(wall.viewModel->isPaused());
    EXPECT_TRUE(delegate.controlsModel().isPaused());

    delegate.exitPlayer();
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(manager.hasActiveSlideshows());
    EXPECT_TRUE(waitUntil([] { return wallWindows().empty(); }));
}

namespace {
// The watcher beside the player, as it looks at the main thread's beat: the page mapped from the
// run folder, read every few milliseconds on a thread of its own, and what it would do about it.
class BeatWatcher {
public:
    explicit BeatWatcher(const fs::path& runFolder)
    {
        const int fd = ::open((runFolder / Heartbeat::fileName).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            void* mapped = ::mmap(nullptr, sizeof(Heartbeat::Page), PROT_READ, MAP_SHARED, fd, 0);
            ::close(fd);
            if (mapped != MAP_FAILED)
                m_page = static_cast<const Heartbeat::Page*>(mapped);
        }
        m_thread = std::thread([this] {
            while (!m_done) {
                look();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~BeatWatcher()
    {
        m_done = true;
        m_thread.join();
        if (m_page)
            ::munmap(const_cast<Heartbeat::Page*>(m_page), sizeof(Heartbeat::Page));
    }
    bool isWatching() const { return m_page != nullptr; }
    // From now on: the longest the beat stood still, and whether the watcher covered the screens,
    // beside a player that may still wait on its stick for code and beside one whose code is held.
    void restart()
    {
        m_longest = 0;
        m_covered = false;
        m_coveredHeld = false;
    }
    std::int64_t longestStill() const { return m_longest; }
    bool covered() const { return m_covered; }
    bool coveredHeld() const { return m_coveredHeld; }

private:
    static std::int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void look()
    {
        const std::int64_t beat = m_page ? m_page->beat.load() : 0;
        if (beat == 0)
            return;
        const auto at = now();
        m_longest = std::max<std::int64_t>(m_longest, at - beat);
        // Started on the first beat: the player's start is not what is watched here.
        if (!m_watch) {
            m_watch.emplace(at);
            m_watchHeld.emplace(at);
        }
        if (m_watch->look(at, beat, 0) == Heartbeat::Watch::Step::Cover)
            m_covered = true;
        if (m_watchHeld->look(at, beat, 0, true, true) == Heartbeat::Watch::Step::Cover)
            m_coveredHeld = true;
    }

    const Heartbeat::Page* m_page = nullptr;
    std::optional<Heartbeat::Watch> m_watch;
    std::optional<Heartbeat::Watch> m_watchHeld;
    std::atomic<std::int64_t> m_longest = 0;
    std::atomic<bool> m_covered = false;
    std::atomic<bool> m_coveredHeld = false;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

// Every thread of the process, and those it starts later, on the first two of its cores: a
// family's computer.
void onTwoCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof(two), &two);
}

void spinFor(std::chrono::milliseconds during)
{
    const auto until = std::chrono::steady_clock::now() + during;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace

// A style key leaves the player's main thread free to turn its loop, so that the watcher beside
// the player never covers a healthy show, on three screens (one of them 4K) and two cores: a
// wall's first showing, back to Classic from either wall, to a wall whose windows were put away,
// and from either wall to the other. When the walls' windows were made and first drawn afresh at
// every change, the beat stood still for 1.8 s and more on two busy cores, a new table's picture
// of the whole wall made on the main thread held it for a second, and a wall's first frame paid
// for the first write to each page of its 4K picture there; the watcher's own half second is the
// bound, far above what a turn of the loop takes on a loaded machine.
TEST(PlayerEndToEnd, AStyleKeyLeavesTheMainThreadFreeInEveryDirection)
{
    onTwoCores();
    ExportedBundle exported;
    TempDir resume;
    TempDir run;
    PlayerHeartbeat heartbeat(run.path());
    BeatWatcher watcher(run.path());
    ASSERT_TRUE(watcher.isWatching());
    bool shown = false;
    PlayerAppDelegate delegate({exported.root() / "Tavrel", [] {}, resume.path(), false, [&] { shown = true; }});
    delegate.launch();
    ASSERT_TRUE(waitUntil([&] { return shown; }));
    ASSERT_TRUE(delegate.engine());

    struct Change {
        PlayerStyle to;
        int key;
        std::uint32_t scanCode;
    };
    const Change changes[] = {
        {PlayerStyle::photoWall, Qt::Key_1, 10},   {PlayerStyle::classic, Qt::Key_3, 12},
        {PlayerStyle::photoWall, Qt::Key_1, 10},   {PlayerStyle::memoryTable, Qt::Key_2, 11},
        {PlayerStyle::classic, Qt::Key_3, 12},     {PlayerStyle::memoryTable, Qt::Key_2, 11},
        {PlayerStyle::photoWall, Qt::Key_1, 10},   {PlayerStyle::classic, Qt::Key_3, 12},
    };
    for (const auto& change : changes) {
        const std::string name =
            std::string(engine::enumText(delegate.engine()->style())) + " to " + std::string(engine::enumText(change.to));
        SCOPED_TRACE(name);
        spinFor(std::chrono::milliseconds(1000));
        watcher.restart();
        ASSERT_TRUE(delegate.keys().handle(change.key, Qt::NoModifier, change.scanCode));
        spinFor(std::chrono::milliseconds(3000));
        EXPECT_EQ(delegate.engine()->style(), change.to);
        EXPECT_FALSE(watcher.covered()) << "the beat stood still for " << watcher.longestStill() << " ms";
        EXPECT_FALSE(watcher.coveredHeld()) << "beside a player whose code is held; the beat stood still for "
                                            << watcher.longestStill() << " ms";
        std::printf("%s: the beat stood still for at most %lld ms\n", name.c_str(),
                    static_cast<long long>(watcher.longestStill()));
    }
    delegate.exitPlayer();
}

TEST(PlayerEndToEnd, TheShowTakesTheKeyboardBackWhenTheProgramIsActivatedAgain)
{
    ExportedBundle exported;
    TempDir resume;
    PlayerAppDelegate delegate({exported.root() / "Tavrel", [] {}, resume.path(), false});
    delegate.launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLookingForBundle(); }));
    ASSERT_TRUE(waitUntil([] { return playerWindows().size() == 3; }));
    // Another program takes the keyboard, as the platform reports it: the player is inactive.
    const auto loseKeyboard = [] {
        QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
        QWindowSystemInterface::flushWindowSystemEvents();
        ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
        ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationInactive);
    };
    const QRect firstScreen = QGuiApplication::screens().front()->geometry();

    // Activated again through a window that is not the show's, Qt's own activation signal
    // hands the keyboard to the first screen's show window.
    ASSERT_TRUE(waitUntil([] { return qobject_cast<const PlayerWindow*>(QApplication::activeWindow()) != nullptr; }))
        << "the show takes the keyboard at its start";
    loseKeyboard();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([] { return qobject_cast<const PlayerWindow*>(QApplication::activeWindow()) != nullptr; }));
    EXPECT_EQ(QApplication::activeWindow()->geometry(), firstScreen) << "the first screen's window";

    delegate.exitPlayer();
}

TEST(PlayerEndToEnd, BesideNoBundleItHoldsOnEveryScreenAndEscapeLeaves)
{
    TempDir empty;
    bool terminated = false;
    PlayerAppDelegate delegate({empty / "Tavrel", [&] { terminated = true; }, empty.path(), false});
    delegate.launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLookingForBundle(); }));
    EXPECT_FALSE(delegate.engine());
    ASSERT_EQ(delegate.holdingWindows().size(), 3u);
    // Nothing will ever come: it says why, as for a bundle that cannot be played.
    for (const auto& window : delegate.holdingWindows()) {
        const auto* view = window->findChild<PlayerHoldingView*>();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->problem().toStdString(), PlayerHoldingView::noBundleLine);
        EXPECT_NE(view->accessibleName().toStdString().find(PlayerHoldingView::noBundleLine), std::string::npos);
    }
    EXPECT_FALSE(delegate.controlsModel().hasShow());
    auto& inhibitor = static_cast<platform::FakeDisplaySleepInhibitor&>(platform::DisplaySleepInhibitor::current());
    EXPECT_EQ(inhibitor.held.size(), 1u) << "the display stays awake under the holding screen";
    EXPECT_TRUE(delegate.keys().handle(Qt::Key_Space, Qt::NoModifier)) << "consumed, and nothing happens";
    EXPECT_FALSE(terminated);
    delegate.keys().handle(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(inhibitor.held.empty());
}

// A stick that stops answering while the player looks for the bundle beside it: the look-up
// waits (a queue that holds it stands in for the stalled stick), the screens and Escape do not.
TEST(PlayerEndToEnd, WhileTheBundleDoesNotAnswerTheHoldingScreenShowsAndEscapeLeaves)
{
    enum class Then { answers, escape, escapeBeforeHolding };
    for (const Then then : {Then::answers, Then::escape, Then::escapeBeforeHolding}) {
        SCOPED_TRACE(static_cast<int>(then));
        testing_support::FakeTime time;
        platform::FakeTaskQueue lookups;
        ExportedBundle exported;
        TempDir resume;
        bool terminated = false;
        PlayerAppDelegate delegate({exported.root() / "Tavrel", [&] { terminated = true; }, resume.path(), false, {}, &lookups});
        delegate.launch();
        ASSERT_EQ(lookups.pendingCount(), 1u) << "the bundle is looked for on a worker";
        EXPECT_TRUE(delegate.isLookingForBundle());
        time.advance(PlayerAppDelegate::lookupPatienceSeconds * 0.8);
        EXPECT_TRUE(delegate.holdingWindows().empty()) << "a quick answer shows no holding screen first";
        if (then == Then::escapeBeforeHolding) {
            delegate.keys().handle(Qt::Key_Escape, Qt::NoModifier);
            EXPECT_TRUE(terminated);
            time.advance(PlayerAppDelegate::lookupPatienceSeconds);
            lookups.finishAll();
            EXPECT_TRUE(delegate.holdingWindows().empty());
            EXPECT_FALSE(delegate.engine()) << "an answer after the end starts nothing";
            continue;
        }
        time.advance(PlayerAppDelegate::lookupPatienceSeconds * 0.4);
        ASSERT_EQ(delegate.holdingWindows().size(), 3u) << "every screen holds while the bundle does not answer";
        EXPECT_FALSE(delegate.controlsModel().hasShow()) << "the strip offers Exit alone";
        for (const auto& window : delegate.holdingWindows()) {
            const auto* view = window->findChild<PlayerHoldingView*>();
            ASSERT_TRUE(view);
            EXPECT_TRUE(view->problem().isEmpty()) << "no reason is known yet";
        }
        if (then == Then::escape) {
            delegate.keys().handle(Qt::Key_Escape, Qt::NoModifier);
            EXPECT_TRUE(terminated);
            lookups.finishAll();
            EXPECT_FALSE(delegate.engine());
            continue;
        }
        lookups.finishAll();
        EXPECT_FALSE(delegate.isLookingForBundle());
        ASSERT_TRUE(delegate.engine()) << "the show starts when the answer comes";
        EXPECT_TRUE(delegate.holdingWindows().empty());
        EXPECT_TRUE(delegate.controlsModel().hasShow()) << "the strip offers the show's controls again";
        ASSERT_TRUE(waitUntil([] { return playerWindows().size() == 3; }));
        EXPECT_FALSE(terminated);
        delegate.exitPlayer();
    }
}

// The logo is read with the bundle, off the main thread: the walls' logo overlay takes what was
// read and never reads the stick itself, so a stick that stops answering cannot stop a screen.
// A logout, a closed terminal or Ctrl+C that comes while the bundle is looked for ends the player
// before any show begins, in every style: its answer may reach the main thread before the signal
// does, and a show begun then held the end back for seconds on a busy computer.
namespace {
// Each style a bundle starts in, as its export writes it.
const struct {
    engine::SlideshowDisplayMode mode;
    engine::CollageLayout layout;
    const char* style;
} everyStyle[] = {{engine::SlideshowDisplayMode::standard, engine::CollageLayout::flow, "Classic"},
                  {engine::SlideshowDisplayMode::collage, engine::CollageLayout::flow, "Photo Wall"},
                  {engine::SlideshowDisplayMode::collage, engine::CollageLayout::scatter, "Memory Table"}};
} // namespace

TEST(PlayerEndToEnd, ASignalWhileTheBundleIsLookedForEndsThePlayerBeforeAnyShowBeginsInEveryStyle)
{
    for (const auto& [mode, layout, style] : everyStyle) {
        SCOPED_TRACE(style);
        platform::FakeTaskQueue lookups;
        ExportedBundle exported(mode, false, layout);
        TempDir resume;
        int terminated = 0;
        PlayerAppDelegate delegate({exported.root() / "Tavrel", [&] { ++terminated; }, resume.path(), false, {}, &lookups});
        ASSERT_TRUE(platform::TerminationSignals::install([&](platform::TerminationSignals::Cause) { delegate.exitPlayer(); }));
        delegate.launch();
        ASSERT_EQ(lookups.pendingCount(), 1u);
        ::raise(SIGHUP);
        // The answer comes first, as a busy main thread may take it before the signal's turn.
        lookups.finishAll();
        EXPECT_FALSE(delegate.engine()) << "no show begins once the end is asked";
        EXPECT_FALSE(delegate.manager());
        EXPECT_TRUE(playerWindows().empty());
        EXPECT_TRUE(wallWindows().empty());
        ASSERT_TRUE(waitUntil([&] { return terminated > 0; }));
        EXPECT_EQ(terminated, 1);
        EXPECT_FALSE(ResumeRecord::load(exported.bundleId(), {}, resume.path())) << "nothing was shown to resume";
        platform::TerminationSignals::restoreDefaults();
    }
}

// A logout, a closed terminal or Ctrl+C that comes while a wall starts, in each wall style and
// whether the bundle starts in it or a key chose it, ends the player in order between the
// wall's steps: its windows wait for their memory (a lane that holds it stands in for a busy
// computer), and the end comes before any of them shows, writes no record, and leaves nothing
// for a later step to show.
TEST(PlayerEndToEnd, ASignalWhileAWallStartsEndsThePlayerBeforeTheWallShowsInEveryWallStyle)
{
    const struct {
        const char* name;
        engine::SlideshowDisplayMode mode;
        engine::CollageLayout layout;
        std::optional<int> key; // the wall a key chooses from a Classic show
        std::uint32_t scanCode;
        PlayerStyle style;
    } starts[] = {
        {"Photo Wall from the bundle", engine::SlideshowDisplayMode::collage, engine::CollageLayout::flow, std::nullopt, 0,
         PlayerStyle::photoWall},
        {"Memory Table from the bundle", engine::SlideshowDisplayMode::collage, engine::CollageLayout::scatter, std::nullopt,
         0, PlayerStyle::memoryTable},
        {"Photo Wall by its key", engine::SlideshowDisplayMode::standard, engine::CollageLayout::flow, Qt::Key_1, 10,
         PlayerStyle::photoWall},
        {"Memory Table by its key", engine::SlideshowDisplayMode::standard, engine::CollageLayout::flow, Qt::Key_2, 11,
         PlayerStyle::memoryTable},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        ExportedBundle exported(start.mode, false, start.layout);
        TempDir resume;
        const auto lane = platform::MemoryPages::makeLane();
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        for (int worker = 0; worker < 2; ++worker)
            lane->run([released] { released.wait(); });
        int terminated = 0;
        bool shown = false;
        PlayerAppDelegate::Options options{exported.root() / "Tavrel", [&] { ++terminated; }, resume.path(), false,
                                           [&] { shown = true; }};
        options.memoryLane = lane;
        PlayerAppDelegate delegate(std::move(options));
        ASSERT_TRUE(platform::TerminationSignals::install([&](platform::TerminationSignals::Cause) { delegate.exitPlayer(); }));
        delegate.launch();
        ASSERT_TRUE(waitUntil([&] { return delegate.engine() != nullptr; }));
        const auto recordFile = resume.path() / ResumeRecord::fileName(exported.bundleId());
        std::optional<ResumeRecord> recorded;
        if (start.key) {
            ASSERT_TRUE(waitUntil([&] { return shown; }));
            ASSERT_TRUE(delegate.keys().handle(*start.key, Qt::NoModifier, start.scanCode));
            // The key's own record, written before the end is asked.
            ASSERT_TRUE(waitUntil([&] {
                recorded = ResumeRecord::load(exported.bundleId(), {}, resume.path());
                return recorded && recorded->style == std::string(engine::enumText(start.style));
            }));
        }
        const auto written = [&] {
            std::error_code error;
            return std::pair(testing_support::readFile(recordFile), fs::last_write_time(recordFile, error));
        };
        const auto before = written();
        ASSERT_EQ(delegate.engine()->style(), start.style);
        ASSERT_TRUE(delegate.manager());
        EXPECT_EQ(delegate.manager()->activeSlideshowCount(), 3) << "every screen's wall is under way";
        spinFor(std::chrono::milliseconds(200));
        ASSERT_TRUE(wallWindows().empty()) << "the walls' windows wait for their memory";

        ::raise(SIGTERM);
        ASSERT_TRUE(waitUntil([&] { return terminated > 0; }, std::chrono::seconds(20)))
            << "the end waited for the wall's start";
        EXPECT_EQ(terminated, 1);
        EXPECT_TRUE(wallWindows().empty()) << "a wall showed before the end";
        EXPECT_FALSE(delegate.manager()->hasActiveSlideshows());

        // The memory comes after the end: nothing shows.
        release.set_value();
        lane->waitForIdle();
        spinFor(std::chrono::milliseconds(300));
        EXPECT_TRUE(wallWindows().empty()) << "a wall showed after the end";
        EXPECT_EQ(fs::exists(recordFile), recorded.has_value());
        EXPECT_TRUE(written() == before) << "a record was written after the end";
        platform::TerminationSignals::restoreDefaults();
    }
}

namespace {
QString text(const fs::path& path) { return QString::fromStdString(path.string()); }

// The processes whose environment holds this entry ("NAME=value"): what a launcher started
// with it and left running.
std::vector<std::string> processesWith(const std::string& entry)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const auto name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (testing_support::readFile(process.path() / "environ").find(entry + '\0') != std::string::npos)
            found.push_back(name + " " + testing_support::readFile(process.path() / "cmdline"));
    }
    return found;
}
} // namespace

// A player whose launcher asked it to end before it could take the signal (between the
// launcher's fork and the player's handlers) finds the mark the launcher leaves first and ends
// at once, in order, in every style: status 0, and no show is begun, which would first take
// away what a save of a killed run left.
TEST(PlayerEndToEnd, APlayerAskedToEndBeforeItCouldHearItEndsInOrderWithoutAShowInEveryStyle)
{
    for (const auto& [mode, layout, style] : everyStyle) {
        SCOPED_TRACE(style);
        ExportedBundle exported(mode, false, layout);
        const auto home = exported.temp("home");
        const auto run = exported.temp("run");
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all);
        testing_support::writeFile(run / PlayerPayload::endingMark, "");
        const auto resume = home / "XDG_DATA_HOME" / "OrvellaPlayer" / "resume";
        const auto leftover = resume / ("." + ResumeRecord::fileName(exported.bundleId()) + ".tmp-2841");
        testing_support::writeFile(leftover, "{\"item_");
        const auto payload = exported.root() / "Tavrel";
        PlayerProcess player(text(payload / "lib" / "ld-linux-x86-64.so.2"),
                             {QStringLiteral("--library-path"), text(payload / "lib"), QStringLiteral("--argv0"),
                              text(payload / "bin" / "Tavrel"), text(payload / "bin" / "Tavrel")},
                             home, {}, {}, {{QString::fromUtf8(PlayerPayload::runFolderVariable), text(run)}});
        ASSERT_TRUE(player.waitForEnd(20000)) << player.output();
        EXPECT_EQ(player.exitCode(), 0) << player.output();
        EXPECT_FALSE(player.record(exported.bundleId())) << "a show began";
        EXPECT_TRUE(fs::exists(leftover)) << "a show began";
        EXPECT_FALSE(fs::exists(run)) << "the run folder is left";
    }
}

// Ctrl+C in a terminal reaches the player as it reaches its launcher, and the player may end
// first and take its run folder with it: the launcher, told to end after that, still ends the
// show in order with status 0 rather than stopping where it leaves its mark in that folder.
TEST(PlayerEndToEnd, ALauncherWhosePlayerTookItsRunFolderAlreadyEndsInOrder)
{
    ExportedBundle exported(engine::SlideshowDisplayMode::collage);
    const auto home = exported.temp("home");
    PlayerProcess player(QStringLiteral("sh"), {text(exported.root() / "Tavrel" / "Tavrel")}, home);
    const auto runFolders = [&] {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home / "XDG_RUNTIME_DIR", error)) {
            if (entry.path().filename().string().rfind("tavrel-", 0) == 0)
                found.push_back(entry.path());
        }
        return found;
    };
    // The player beats in its run folder once it runs.
    ASSERT_TRUE(waitUntil([&] {
        const auto folders = runFolders();
        return !player.isRunning()
               || std::any_of(folders.begin(), folders.end(),
                              [](const fs::path& folder) { return fs::exists(folder / Heartbeat::fileName); });
    })) << player.output();
    ASSERT_TRUE(player.isRunning()) << player.output();
    for (const auto& folder : runFolders())
        fs::remove_all(folder);
    player.signalLauncher(SIGINT);
    ASSERT_TRUE(player.waitForEnd(20000)) << player.output();
    EXPECT_EQ(player.exitCode(), 0) << player.output();
}

// Through its launcher, as a family runs it: a logout that comes while the player starts, before
// it can take a signal, still ends it in order (its own status 0), never killed by the launcher's
// reaper, and the launcher leaves nothing running behind.
TEST(PlayerEndToEnd, ALauncherToldToEndBeforeThePlayerCanHearItEndsItInOrderAndLeavesNothingRunning)
{
    ExportedBundle exported(engine::SlideshowDisplayMode::collage);
    const auto payload = exported.root() / "Tavrel";
    const auto loader = payload / "lib" / "ld-linux-x86-64.so.2";
    const auto real = exported.temp("loader") / loader.filename();
    fs::create_directories(real.parent_path());
    fs::rename(loader, real);
    const auto held = exported.temp("held");
    const auto ended = exported.temp("ended");
    // In the loader's place: the player's process takes the launcher's word before the player
    // starts and loses it, as between its fork and its handlers; then it runs the player and
    // keeps the status it ended with.
    testing_support::writeFile(loader, "#!/bin/sh\ntrap 'told=1' TERM\ntold=\n: > '" + held.string()
                                           + "'\nwhile [ -z \"$told\" ]; do sleep 0.02; done\n'" + real.string()
                                           + "' \"$@\"\nstatus=$?\necho $status > '" + ended.string()
                                           + "'\nexit $status\n");
    fs::permissions(loader, fs::perms::owner_all);
    const auto home = exported.temp("home");
    const auto started = "XDG_RUNTIME_DIR=" + (home / "XDG_RUNTIME_DIR").string();
    {
        PlayerProcess player(QStringLiteral("sh"), {text(payload / "Tavrel")}, home);
        ASSERT_TRUE(waitUntil([&] { return fs::exists(held) || !player.isRunning(); })) << player.output();
        ASSERT_TRUE(player.isRunning()) << player.output();
        player.signalLauncher(SIGTERM);
        EXPECT_TRUE(player.waitForEnd(20000)) << player.output();
        EXPECT_EQ(player.exitCode(), 0) << player.output();
        EXPECT_EQ(testing_support::readFile(ended), "0\n") << "the player did not end in order: " << player.output();
    }
    // A sleep of the launcher's, say, that it did not take along as it went.
    const bool nothingLeft = waitUntil([&] { return processesWith(started).empty(); }, std::chrono::seconds(2));
    const auto left = processesWith(started);
    EXPECT_TRUE(nothingLeft) << (left.empty() ? std::string() : left.front());
    for (const auto& process : left)
        ::kill(std::stoi(process), SIGKILL);
}

TEST(PlayerEndToEnd, TheLogoIsReadWithTheBundleAndTheWallsDrawWhatWasRead)
{
    ExportedBundle exported(engine::SlideshowDisplayMode::collage, true);
    const auto logo = exported.root() / "assets" / "branding" / "logo.png";
    ASSERT_TRUE(fs::is_regular_file(logo));
    engine::BrandOverlayImageCache::shared().invalidate(std::nullopt);
    TempDir resume;
    PlayerAppDelegate delegate({exported.root() / "Tavrel", [] {}, resume.path(), false});
    delegate.launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLookingForBundle(); }));
    fs::remove(logo);
    ASSERT_TRUE(delegate.engine());
    EXPECT_TRUE(delegate.engine()->isWallUp());
    const auto kept = engine::BrandOverlayImageCache::shared().image(logo.string());
    ASSERT_TRUE(kept.has_value()) << "the overlay has the logo without reading its file";
    EXPECT_EQ(kept->size(), QSize(200, 100));
    delegate.exitPlayer();
    engine::BrandOverlayImageCache::shared().invalidate(std::nullopt);
}

// What the player's start-up chooses reaches the walls' windows it opens: the bundle's logo
// overlay in place of the computer's own file, the player's reason for keeping the display awake
// and the workers that make each window's picture present before it first shows.
TEST(PlayerEndToEnd, TheWallsWindowsTakeWhatThePlayersStartUpChose)
{
    ExportedBundle exported(engine::SlideshowDisplayMode::collage, true);
    const auto logo = exported.root() / "assets" / "branding" / "logo.png";
    TempDir resume;
    const testing_support::FirstShowings first;
    PlayerAppDelegate delegate({exported.root() / "Tavrel", [] {}, resume.path(), false});
    delegate.launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLookingForBundle(); }));
    ASSERT_TRUE(delegate.engine());
    ASSERT_TRUE(waitUntil([] { return testing_support::shownSlideshowWindows().size() == 3; }));
    testing_support::expectLogoOverPresentMemory(testing_support::shownSlideshowWindows(), first, logo);
    const auto* inhibitor = dynamic_cast<const platform::FakeDisplaySleepInhibitor*>(&platform::DisplaySleepInhibitor::current());
    ASSERT_TRUE(inhibitor);
    EXPECT_EQ(inhibitor->lastReason, PlayerAppDelegate::displaySleepReason);
    delegate.exitPlayer();
}

TEST(PlayerEndToEnd, ABundleThatCannotBeOpenedIsExplainedOnEveryScreenAndItsReasonLogged)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& manifest)> damage;
        const char* loggedCode;
    };
    const Case cases[] = {
        {"manifest cut short",
         [](const fs::path& manifest) {
             const auto text = testing_support::readFile(manifest);
             testing_support::writeFile(manifest, text.substr(0, text.size() / 2));
         },
         "manifestMalformed"},
        {"from a newer program",
         [](const fs::path& manifest) {
             auto json = nlohmann::json::parse(testing_support::readFile(manifest));
             json["min_reader_version"] = 7;
             testing_support::writeFile(manifest, json.dump());
         },
         "unsupportedFutureVersion"},
        {"every photo gone",
         [](const fs::path& manifest) {
             fs::remove_all(manifest.parent_path() / "media");
             fs::remove_all(manifest.parent_path() / "originals");
         },
         "noPlayableMedia"},
    };
    ExportedBundle exported;
    const auto pristine = exported.temp("pristine");
    fs::copy(exported.root(), pristine, fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(exported.root());
        fs::copy(pristine, exported.root(), fs::copy_options::recursive);
        c.damage(exported.root() / "bundle.json");
        std::vector<std::string> logged;
        platform::Logger::setSink([&](platform::LogLevel, const std::string&, const std::string& message) {
            logged.push_back(message);
        });
        TempDir resume;
        PlayerAppDelegate delegate({exported.root() / "Tavrel", [] {}, resume.path(), false});
        delegate.launch();
        ASSERT_TRUE(waitUntil([&] { return !delegate.isLookingForBundle(); }));
        platform::Logger::setSink({});
        EXPECT_FALSE(delegate.engine());
        ASSERT_EQ(delegate.holdingWindows().size(), 3u);
        for (const auto& window : delegate.holdingWindows()) {
            const auto* view = window->findChild<PlayerHoldingView*>();
            ASSERT_TRUE(view);
            EXPECT_EQ(view->problem().toStdString(), PlayerHoldingView::unplayableLine);
        }
        const bool reasonLogged = std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
            return line.find(c.loggedCode) != std::string::npos && line.find(exported.root().string()) != std::string::npos;
        });
        EXPECT_TRUE(reasonLogged) << (logged.empty() ? "nothing logged" : logged.back());
        delegate.exitPlayer();
    }
}

TEST(PlayerEndToEnd, AtStartItRemovesWhatASaveOfAKilledPlayerLeftAndKeepsTheRecords)
{
    TempDir empty;
    TempDir resume;
    const auto record = ResumeRecord::fileName("bundle-1");
    testing_support::writeFile(resume / record, "{}");
    testing_support::writeFile(resume / ("." + record + ".tmp-2841"), "{\"item_");
    PlayerAppDelegate delegate({empty / "Tavrel", [] {}, resume.path(), false});
    delegate.launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLookingForBundle(); }));
    EXPECT_TRUE(fs::exists(resume / record));
    EXPECT_FALSE(fs::exists(resume / ("." + record + ".tmp-2841")));
    delegate.exitPlayer();
}

TEST(PlayerEndToEnd, TheBuiltPlayerStartsFromTheCopiedBundleWithoutALibraryPath)
{
    ExportedBundle exported;
    // Its launcher, run as a file manager runs it: through its execute bit.
    PlayerProcess player(QString::fromStdString((exported.root() / "Tavrel" / "Tavrel").string()), {},
                         exported.temp("home"));
    ASSERT_TRUE(waitUntil([&] { return player.record(exported.bundleId()).has_value() || !player.isRunning(); }))
        << player.output();
    ASSERT_TRUE(player.isRunning()) << player.output();
    EXPECT_EQ(player.record(exported.bundleId())->itemId, exported.firstItemId());

    // Everything from the payload, down to the C library; the video libraries wait for a video.
    const auto maps = player.mappedFiles();
    const auto payload = fs::canonical(exported.root() / "Tavrel").string() + "/";
    EXPECT_NE(maps.find(payload + "lib/libc.so.6"), std::string::npos);
    EXPECT_NE(maps.find(payload + "lib/ld-linux-x86-64.so.2"), std::string::npos);
    EXPECT_EQ(maps.find("libavcodec"), std::string::npos) << "loaded before the first photo";
    EXPECT_EQ(maps.find("libheif"), std::string::npos) << "loaded for JPEG photos";
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        const auto path = line.find(" /");
        if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
            EXPECT_EQ(line.find(payload, path), path + 1) << line;
        }
    }
}

TEST(PlayerEndToEnd, TheBuiltPlayerStartsOnAWaylandSession)
{
    ExportedBundle exported;
    const auto home = exported.temp("home");
    const auto runtime = home / "XDG_RUNTIME_DIR";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // A compositor of our own without any screen hardware.
    QProcess compositor;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    compositor.setProcessEnvironment(environment);
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(QStringLiteral("weston"), {"--backend=headless-backend.so", "--socket=wayland-tavrel",
                                                "--width=1920", "--height=1080", "--idle-time=0"});
    ASSERT_TRUE(compositor.waitForStarted(10000)) << "weston is needed for this test";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(runtime / "wayland-tavrel") || compositor.state() != QProcess::Running; }));
    ASSERT_EQ(compositor.state(), QProcess::Running) << compositor.readAll().toStdString();
    {
        PlayerProcess player(QStringLiteral("sh"), {QString::fromStdString((exported.root() / "Tavrel" / "Tavrel").string())},
                             home, QStringLiteral("wayland-tavrel"));
        ASSERT_TRUE(waitUntil([&] { return player.record(exported.bundleId()).has_value() || !player.isRunning(); }))
            << player.output();
        EXPECT_TRUE(player.isRunning()) << player.output();
    }
    compositor.terminate();
    compositor.waitForFinished(5000);
}

// On the compositor of .ci/test-wayland, which has the idle-inhibit protocol and tells which
// windows hold it awake; anywhere else it skips. Each kind of show, the player's own windows or
// the engine's walls.
TEST(PlayerEndToEnd, OnWaylandTheBuiltPlayerKeepsTheCompositorFromIdlingWhileItShows)
{
    const QString socket = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!qEnvironmentVariableIsSet("SWAYSOCK") || socket.isEmpty())
        GTEST_SKIP() << "needs the compositor of .ci/test-wayland";
    for (const auto mode : {engine::SlideshowDisplayMode::standard, engine::SlideshowDisplayMode::collage}) {
        SCOPED_TRACE(mode == engine::SlideshowDisplayMode::standard ? "Classic" : "Photo Wall");
        ExportedBundle exported(mode);
        PlayerProcess player(QStringLiteral("sh"), {QString::fromStdString((exported.root() / "Tavrel" / "Tavrel").string())},
                             exported.temp("home"), socket);
        const auto inhibiting = [&] {
            const auto views = testing_support::swayViews();
            return std::any_of(views.begin(), views.end(), [&](const testing_support::SwayView& view) {
                return view.pid == player.pid() && view.idleInhibited && view.applicationInhibitor;
            });
        };
        EXPECT_TRUE(waitUntil([&] { return inhibiting() || !player.isRunning(); }))
            << "the show's window does not hold the compositor awake";
        ASSERT_TRUE(player.isRunning()) << player.output();
        // Run through the payload's loader, it still names itself, not the loader.
        for (const auto& view : testing_support::swayViews()) {
            if (view.pid == player.pid()) {
                EXPECT_EQ(view.appId, "Tavrel");
            }
        }
        EXPECT_EQ(player.said(), "") << "the player warned at its start";
    }
}

TEST(PlayerEndToEnd, TheLauncherStartsItWithShFromACopyThatLostItsExecuteBits)
{
    ExportedBundle exported;
    for (const auto& entry : fs::recursive_directory_iterator(exported.root() / "Tavrel")) {
        if (entry.is_regular_file())
            fs::permissions(entry.path(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::remove);
    }
    PlayerProcess player(QStringLiteral("sh"), {QString::fromStdString((exported.root() / "Tavrel" / "Tavrel").string())},
                         exported.temp("home"));
    ASSERT_TRUE(waitUntil([&] { return player.record(exported.bundleId()).has_value() || !player.isRunning(); }))
        << player.output();
    ASSERT_TRUE(player.isRunning()) << player.output();
    // Only the program loader needed its execute bit back: a copy of it alone, in a folder of
    // this run's own in the runtime folder, private to the user; nothing in the cache.
    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(exported.temp("home") / "XDG_RUNTIME_DIR")) {
        if (entry.path().extension() != ".lock") // the single-instance lock
            runs.push_back(entry.path());
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().filename().string().rfind("tavrel-", 0), 0u) << runs.front();
    EXPECT_EQ(fs::status(runs.front()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_regular_file(runs.front() / "ld-linux-x86-64.so.2"));
    EXPECT_FALSE(fs::exists(runs.front() / "Tavrel")) << "the libraries are used where they are";
    EXPECT_TRUE(fs::is_empty(exported.temp("home") / "XDG_CACHE_HOME"));
}

// A logout, a closed terminal or Ctrl+C while the launcher copies the stand-in off the stick (on a
// slow or stalling stick, a while): the word came before there was a player to tell, and the show
// began anyway, to be killed seconds later, or the launcher waited out the whole show.
TEST(PlayerEndToEnd, ALauncherToldToEndWhileItCopiesTheStandInStartsNoShow)
{
    ExportedBundle exported;
    // The bundle keeps its execute bits, as on exFAT: the stand-in is copied as the player starts.
    const auto programs = exported.temp("programs");
    fs::create_directories(programs);
    const auto copying = exported.temp("copying");
    testing_support::writeFile(programs / "cp",
                               "#!/bin/sh\ncase \"$*\" in *stand-in*) : > '" + copying.string() + "'; sleep 2 ;; esac\n"
                               "exec /bin/cp \"$@\"\n");
    fs::permissions(programs / "cp", fs::perms::owner_all);
    PlayerProcess player(QStringLiteral("sh"), {QString::fromStdString((exported.root() / "Tavrel" / "Tavrel").string())},
                         exported.temp("home"), {}, programs);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(copying) || !player.isRunning(); })) << player.output();
    ASSERT_TRUE(player.isRunning()) << player.output();
    const qint64 launcher = player.launcherPid();
    player.signalLauncher(SIGHUP);
    // The copy's two seconds, and no more than a moment after. A player started then may well
    // hear the word and end in order: it must not be started at all.
    bool playerStarted = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            const bool running = player.isRunning();
            playerStarted = playerStarted || (running && player.pid() != launcher);
            return !running;
        },
        std::chrono::seconds(4)))
        << "the launcher still runs: " << player.said();
    EXPECT_FALSE(playerStarted) << "a player was started after the word to end";
    EXPECT_EQ(player.exitCode(), 0) << player.output();
    EXPECT_FALSE(player.record(exported.bundleId())) << "no show began";
    for (const auto& entry : fs::directory_iterator(exported.temp("home") / "XDG_RUNTIME_DIR"))
        EXPECT_NE(entry.path().filename().string().rfind("tavrel-", 0), 0u) << "left behind: " << entry.path();
}
