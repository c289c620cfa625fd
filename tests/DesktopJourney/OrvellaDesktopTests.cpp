#include "DesktopJourney/DesktopSession.h"
#include "DesktopJourney/RecordingSessionBus.h"

#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/ConfigStore.h"
#include "Orvella/Model/ShellConfig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

using namespace desktop_testing;
namespace fs = std::filesystem;

namespace {

const fs::path orvellaProgram = ORVELLA_PROGRAM;

// The selection a session bus started for the display (dbus-launch's autolaunch) holds while it runs.
std::string busStartedForTheDisplay()
{
    std::string machine;
    for (const char* file : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        if (std::ifstream(file) >> machine)
            break;
    }
    const passwd* user = ::getpwuid(::getuid());
    return std::string("_DBUS_SESSION_BUS_SELECTION_") + (user ? user->pw_name : "") + "_" + machine;
}

// Runs of the accent colour in a grab of the control window, grouped into shapes: its main
// buttons are filled with it, and the chosen style's card is framed by it.
std::vector<QRect> accentShapes(const QImage& picture)
{
    const QColor accent = orvella::BrandProfile::defaultAccent();
    const auto isAccent = [&](int x, int y) {
        const QColor colour = picture.pixelColor(x, y);
        return std::abs(colour.red() - accent.red()) < 10 && std::abs(colour.green() - accent.green()) < 10 &&
               std::abs(colour.blue() - accent.blue()) < 10;
    };
    std::vector<QRect> shapes;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width();) {
            if (!isAccent(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < picture.width() && isAccent(end, y))
                ++end;
            if (end - x >= 20) {
                const QRect run(x, y, end - x, 1);
                const auto below = std::find_if(shapes.begin(), shapes.end(), [&](const QRect& shape) {
                    // Lettering splits a button's rows into pieces, which still belong to it.
                    return (shape.bottom() == y - 1 || shape.bottom() == y) && shape.left() < run.right() &&
                           run.left() < shape.right();
                });
                if (below != shapes.end())
                    *below = below->united(run);
                else
                    shapes.push_back(run);
            }
            x = end;
        }
    }
    return shapes;
}

std::optional<QRect> filledButton(const QImage& picture, const QRect& within)
{
    for (const QRect& shape : accentShapes(picture)) {
        if (shape.height() >= 20 && within.contains(shape.center()))
            return shape;
    }
    return std::nullopt;
}

// The chosen style's card: a frame of the accent, a line or two thick where it runs across.
std::optional<QRect> chosenCardTop(const QImage& picture)
{
    for (const QRect& shape : accentShapes(picture)) {
        if (shape.height() <= 3 && shape.width() >= 150)
            return shape;
    }
    return std::nullopt;
}

// The main program as staff left it: photos chosen and, unless told otherwise, a wall that was
// up a moment ago, so the program brings it back on every monitor when it starts.
class OrvellaDesktop : public DesktopSession {
protected:
    enum class Folder { photos, unreachable };
    enum class Screens { every, mainOnly };

    fs::path configFile() const { return home() / ".local/share/Orvella/config.json"; }

    void prepare(Folder folder, bool wallWasUp = true, Screens screens = Screens::every,
                 const std::string& style = "classic")
    {
        const fs::path photos = makePhotos("Photos", 4);
        orvella::ShellConfig config = orvella::ShellConfig::defaults(orvella::BrandProfile{});
        config.presetId = style;
        config.useEveryScreen = screens == Screens::every;
        config.folders = {orvella::FolderReference::forFolder(photos)};
        orvella::PlaybackSession session;
        session.startedUtc = std::chrono::system_clock::now();
        session.heartbeatUtc = session.startedUtc;
        session.presetId = style;
        session.folders = config.folders;
        if (folder == Folder::unreachable) {
            // The service's folder was on a stick that is gone: the screens wait.
            const fs::path gone = home() / "Stick";
            fs::create_directories(gone);
            session.folders = {orvella::FolderReference::forFolder(gone)};
            fs::remove(gone);
        }
        if (wallWasUp)
            config.session = session;
        fs::create_directories(configFile().parent_path());
        orvella::JsonConfigStore(configFile()).save(config);
    }

    // Staff's way to the wall: the folder typed into the file dialog that Choose folder opens,
    // the Classic card clicked, then Start. Only the screens' use is left as a new install has it.
    std::unique_ptr<RunningProgram> startAsStaffDo(const std::vector<std::pair<QString, QString>>& environment = {})
    {
        const fs::path photos = makePhotos("Photos", 4);
        auto program = std::make_unique<RunningProgram>(orvellaProgram, home(), environment);
        std::optional<ClientWindow> control;
        EXPECT_TRUE(XDesktop::waitUntil([&] { return (control = ordinaryWindow(program->pid())).has_value(); }))
            << "no control window";
        if (!control)
            return program;
        const QRect window = control->geometry;
        // A fresh home: the control window comes up in the middle of the primary monitor (a
        // window manager's frame and panels move it a little).
        const QPoint offCentre = window.center() - monitors().front().center();
        EXPECT_LT(offCentre.manhattanLength(), 80) << "the control window opened at " << window.x() << "," << window.y();
        const auto grab = [&] { return x().grabWindow(control->id); };
        const QRect upperHalf(0, 0, window.width(), window.height() / 2);
        const QRect bottomBar(window.width() / 2, window.height() - 120, window.width() / 2, 120);

        std::optional<QRect> choose;
        EXPECT_TRUE(XDesktop::waitUntil([&] { return (choose = filledButton(grab(), upperHalf)).has_value(); }))
            << "no Choose folder button";
        if (!choose)
            return program;
        x().click(window.topLeft() + choose->center());
        std::optional<ClientWindow> dialog;
        EXPECT_TRUE(XDesktop::waitUntil([&] {
            const auto focus = x().focused();
            if (focus && focus->pid == program->pid() && focus->id != control->id)
                dialog = focus;
            return dialog.has_value();
        })) << "Choose folder opened no dialog with the keyboard";
        if (!dialog)
            return program;
        keepGrab("folder-dialog");
        x().typeText(photos.string());
        // The name field's completion list may take the first Return.
        EXPECT_TRUE(XDesktop::waitUntil([&] {
            const auto focus = x().focused();
            if (focus && focus->id == dialog->id)
                x().tapKey(keys::enter);
            return !x().focused() || x().focused()->id != dialog->id;
        })) << "the folder dialog did not take the typed folder";
        EXPECT_TRUE(XDesktop::waitUntil([&] {
            const auto focus = x().focused();
            return focus && focus->id == control->id;
        })) << "the keyboard did not come back to the control window when the dialog closed";

        // Start lights up once the folder is in.
        const auto startButton = [&] { return filledButton(grab(), bottomBar); };
        EXPECT_TRUE(XDesktop::waitUntil([&] { return startButton().has_value(); })) << "Start never became ready";
        std::optional<QRect> card = chosenCardTop(grab());
        EXPECT_TRUE(card) << "no style card is marked as chosen";
        if (!card)
            return program;
        // The three cards share one row equally, Classic last.
        const QPoint classic(card->left() + card->width() * 5 / 2 + 2 * 16, card->top() + 60);
        x().click(window.topLeft() + classic);
        EXPECT_TRUE(XDesktop::waitUntil([&] {
            card = chosenCardTop(grab());
            return card && card->left() <= classic.x() && classic.x() <= card->right();
        })) << "a click on Classic did not choose it";
        keepGrab("style-chosen");
        const auto start = startButton();
        EXPECT_TRUE(start);
        if (start)
            x().click(window.topLeft() + start->center());
        EXPECT_TRUE(XDesktop::waitUntil([&] { return coversEveryMonitor(program->pid()); }))
            << "Start did not cover the three monitors\n"
            << whatShows() << program->output();
        return program;
    }

    std::optional<ClientWindow> controlWindowWithTheKeyboard(RunningProgram& program)
    {
        std::optional<ClientWindow> control;
        const bool found = XDesktop::waitUntil([&] {
            control = ordinaryWindow(program.pid());
            const auto focus = x().focused();
            return control && focus && focus->id == control->id;
        });
        return found ? control : std::nullopt;
    }

    std::optional<orvella::PlaybackSession> session() const { return orvella::JsonConfigStore(configFile()).load().session; }

    std::unique_ptr<RunningProgram> start()
    {
        auto program = std::make_unique<RunningProgram>(orvellaProgram, home());
        EXPECT_TRUE(XDesktop::waitUntil([&] { return coversEveryMonitor(program->pid()); }))
            << "the wall never covered the three monitors\n"
            << whatShows() << program->output();
        return program;
    }

    // The control window is put away with its close button.
    void closeControlWindow(RunningProgram& program)
    {
        const auto control = ordinaryWindow(program.pid());
        ASSERT_TRUE(control) << "no control window";
        x().closeWindow(control->id);
        ASSERT_TRUE(XDesktop::waitUntil([&] { return !ordinaryWindow(program.pid()); })) << "the control window stayed";
    }

    // Escape takes the wall down and brings the control window back, above everything.
    void escapeFromTheWall(RunningProgram& program)
    {
        x().tapKey(keys::escape);
        ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenWindows(program.pid()).empty(); }))
            << "Escape did not reach the program";
        ASSERT_TRUE(XDesktop::waitUntil([&] { return ordinaryWindow(program.pid()).has_value(); }))
            << "the control window did not come back";
        const auto control = ordinaryWindow(program.pid());
        EXPECT_TRUE(XDesktop::waitUntil([&] {
            const auto focus = x().focused();
            return focus && focus->id == control->id;
        })) << "the control window came back without the keyboard";
    }

    // The wall as it comes up, after Alt+Tab and after a click on another monitor: the desktop's
    // panels stay under it and the program is one task.
    void nothingOfTheDesktopShowsThroughTheDay(RunningProgram& program)
    {
        EXPECT_TRUE(nothingOfTheDesktopAbove(program.pid())) << "as the wall came up";
        EXPECT_TRUE(oneTaskOf(program.pid())) << "as the wall came up";
        keepGrab("wall-up");
        altTab();
        EXPECT_TRUE(nothingOfTheDesktopAbove(program.pid())) << "after Alt+Tab";
        keepGrab("after-alt-tab");
        x().click(monitors()[2].center() + QPoint(-200, 100));
        EXPECT_TRUE(nothingOfTheDesktopAbove(program.pid())) << "after a click on the third monitor";
        EXPECT_TRUE(oneTaskOf(program.pid()));
        keepGrab("after-click");
    }

    void quitWithTheShortcut(RunningProgram& program)
    {
        x().tapKey(keys::q, {keys::control});
        EXPECT_TRUE(program.waitForExit(std::chrono::seconds(2))) << "Ctrl+Q did not end the program within 2 s";
    }
};

TEST_F(OrvellaDesktop, TheWallOutlivesItsControlWindowAndEscapeThenQuitEndTheService)
{
    auto program = startAsStaffDo();
    ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(program->pid()); }))
        << "the control window or the desktop shows above the wall\n" << whatShows();
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        for (const QRect& monitor : monitors()) {
            if (!showsPhoto(x().grab(monitor)))
                return false;
        }
        return true;
    })) << "a monitor shows no photo";
    keepGrab("wall");
    EXPECT_TRUE(pointerHiddenAtRest()) << "the pointer shows over the wall";
    nothingOfTheDesktopShowsThroughTheDay(*program);
    x().closePopUp(popUpsStayUnder(program->pid()));

    closeControlWindow(*program);
    keepGrab("control-window-closed");
    EXPECT_TRUE(fullScreenOnTopEverywhere(program->pid())) << "closing the control window took the wall down";
    EXPECT_TRUE(nothingOfTheDesktopAbove(program->pid()));
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        const auto focus = x().focused();
        return focus && focus->pid == program->pid();
    })) << "the keyboard left the program with its control window";

    escapeFromTheWall(*program);
    keepGrab("after-escape");
    // The program writes the stamped session on its lane of file writes, soon after Escape.
    EXPECT_TRUE(XDesktop::waitUntil([&] {
        const auto stamped = session();
        return stamped && stamped->stoppedUtc;
    })) << "Escape left the session open";

    quitWithTheShortcut(*program);
    EXPECT_TRUE(session()->stoppedUtc);
}

TEST_F(OrvellaDesktop, QuitWithTheWallUpTakesItDownAndStampsTheSession)
{
    auto program = startAsStaffDo();
    // Ctrl+Q quits from whichever of the program's windows holds the keyboard.
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        const auto focus = x().focused();
        return focus && focus->pid == program->pid();
    })) << "none of the program's windows holds the keyboard";
    // Until every monitor has its first photo the X server is still taking in the wall's first
    // frames, and a key waits its turn behind them.
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        for (const QRect& monitor : monitors()) {
            if (!showsPhoto(x().grab(monitor)))
                return false;
        }
        return true;
    })) << "a monitor shows no photo\n" << whatShows();
    quitWithTheShortcut(*program);
    ASSERT_TRUE(session());
    EXPECT_TRUE(session()->stoppedUtc) << "a quit the user asked for must end the service";
}

// A wall's workers may still be drawing when staff quit: the program ends with status 0 all the
// same, in every style, with what it writes as it quits (the stamped session, the control
// window's place) whole on disk. Quit again and again, since a worker caught at the wrong moment
// is a matter of chance.
TEST_F(OrvellaDesktop, QuitWhileAWallDrawsEndsInOrderWithWhatItWritesWhole)
{
    const fs::path preferences = home() / ".config/Orvella/defaults.json";
    const auto document = [](const fs::path& file) {
        std::ifstream stream(file);
        return nlohmann::json::parse(stream, nullptr, false);
    };
    for (const char* style : {"photo-wall", "memory-table", "classic"}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(style) + ", round " + std::to_string(round));
            fs::remove(preferences);
            prepare(Folder::photos, true, Screens::every, style);
            auto program = start();
            ASSERT_TRUE(XDesktop::waitUntil([&] {
                const auto focus = x().focused();
                return focus && focus->pid == program->pid();
            })) << "none of the program's windows holds the keyboard";
            ASSERT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitors()[2])); }))
                << "the wall shows no photo\n" << whatShows();
            quitWithTheShortcut(*program);
            EXPECT_TRUE(program->endedInOrder());
            EXPECT_TRUE(document(configFile()).is_object()) << "the settings file is not whole";
            ASSERT_TRUE(session());
            EXPECT_TRUE(session()->stoppedUtc) << "the quit's stamp on the session was lost";
            const auto kept = document(preferences);
            // The control window's place, saved under its name as the program quits.
            EXPECT_TRUE(kept.is_object() && kept.contains("OrvellaControlWindow"))
                << "the preferences written at the quit were lost";
            for (const fs::path& folder : {home() / ".config", home() / ".local/share"}) {
                for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                        << "a write was left half done: " << entry.path();
                }
            }
            ASSERT_TRUE(XDesktop::waitUntil([&] { return x().windowsOf(program->pid()).empty(); }));
        }
    }
}

// The system ending the program is not the staff ending the service: the wall comes back at
// the next start, as after a power cut. Every end the program sees ends it in order; a kill it
// cannot see still leaves the screen saver to the user.
TEST_F(OrvellaDesktop, AnEndTheSystemImposesKeepsTheSessionAndTheNextStartResumes)
{
    struct Case {
        const char* name;
        std::function<void(RunningProgram&)> end;
        bool seen; // the program sees this end coming
        bool saverChecked;
    };
    const Case cases[] = {
        {"SIGTERM", [](RunningProgram& program) { program.signal(SIGTERM); }, true, false},
        {"SIGHUP", [](RunningProgram& program) { program.signal(SIGHUP); }, true, false},
        {"display connection lost",
         [this](RunningProgram& program) {
             // Only ever one of the program's own windows: any other id would end another client.
             const auto windows = fullScreenWindows(program.pid());
             ASSERT_FALSE(windows.empty());
             x().killClientOf(windows.front().id);
         },
         true,
         false},
        {"SIGKILL", [](RunningProgram& program) { program.signal(SIGKILL); }, false, true},
    };
    for (const auto& endCase : cases) {
        SCOPED_TRACE(endCase.name);
        prepare(Folder::photos);
        auto program = start();
        endCase.end(*program);
        ASSERT_TRUE(program->waitForExit(std::chrono::seconds(10))) << "the program did not end";
        if (endCase.seen) {
            EXPECT_TRUE(program->endedInOrder());
        }
        ASSERT_TRUE(session());
        EXPECT_FALSE(session()->stoppedUtc) << "the session was stamped as if the staff had stopped";
        ASSERT_TRUE(XDesktop::waitUntil([&] { return x().windowsOf(program->pid()).empty(); }));
        if (endCase.saverChecked) {
            EXPECT_TRUE(restPastTheSaver().saverOn) << "the screen saver stayed held off after the program ended";
            x().setSaverTimeouts(0, 0);
            x().movePointer(monitors()[1].center());
        }
        if (!endCase.seen)
            continue;

        auto again = start();
        EXPECT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(again->pid()); }))
            << "the next start did not bring the wall back\n"
            << whatShows();
        EXPECT_TRUE(XDesktop::waitUntil([&] {
            for (const QRect& monitor : monitors()) {
                if (!showsPhoto(x().grab(monitor)))
                    return false;
            }
            return true;
        })) << "a monitor shows no photo after the resume\n"
            << whatShows();
        EXPECT_TRUE(nothingOfTheDesktopAbove(again->pid())) << "after the resume";
        EXPECT_TRUE(oneTaskOf(again->pid())) << "after the resume";
        again->signal(SIGTERM);
        ASSERT_TRUE(again->waitForExit(std::chrono::seconds(10)));
        EXPECT_TRUE(again->endedInOrder());
    }
}

// The keyboard is where staff look: on the sheet that opens, on the destination chooser opened
// from it and back on the sheet when that closes, and back on the control window when the sheet
// closes, so that its keys and Ctrl+Q work without a click.
TEST_F(OrvellaDesktop, TheExportSheetTakesTheKeyboardAndGivesItBackWhenItCloses)
{
    prepare(Folder::photos, false);
    auto program = std::make_unique<RunningProgram>(orvellaProgram, home());
    std::optional<ClientWindow> control = controlWindowWithTheKeyboard(*program);
    ASSERT_TRUE(control) << "the control window did not open with the keyboard";
    x().tapKey(keys::f, {keys::alt});
    x().tapKey(keys::enter);
    std::optional<ClientWindow> sheet;
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        const auto focus = x().focused();
        if (focus && focus->pid == program->pid() && focus->id != control->id)
            sheet = focus;
        return sheet.has_value();
    })) << "File, Export opened no sheet with the keyboard";
    keepGrab("export-sheet");
    // Choose… is the sheet's first control.
    x().tapKey(keys::space);
    std::optional<ClientWindow> chooser;
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        const auto focus = x().focused();
        if (focus && focus->pid == program->pid() && focus->id != control->id && focus->id != sheet->id)
            chooser = focus;
        return chooser.has_value();
    })) << "Choose… opened no destination chooser with the keyboard\n" << whatShows();
    keepGrab("export-chooser");
    x().tapKey(keys::escape);
    EXPECT_TRUE(XDesktop::waitUntil([&] {
        const auto shown = x().windowsOf(program->pid());
        return std::none_of(shown.begin(), shown.end(), [&](const ClientWindow& window) { return window.id == chooser->id; });
    })) << "Escape did not close the chooser\n" << whatShows();
    EXPECT_TRUE(XDesktop::waitUntil([&] {
        const auto focus = x().focused();
        return focus && focus->id == sheet->id;
    })) << "the keyboard did not come back to the sheet when the chooser closed\n" << whatShows();
    x().tapKey(keys::escape);
    EXPECT_TRUE(XDesktop::waitUntil([&] {
        const auto focus = x().focused();
        return focus && focus->id == control->id;
    })) << "the keyboard did not come back to the control window when the sheet closed";
    quitWithTheShortcut(*program);
    EXPECT_TRUE(program->endedInOrder());
}

TEST_F(OrvellaDesktop, WaitingScreensStayAboveHideThePointerAndGoWithEscapeWithoutTheControlWindow)
{
    prepare(Folder::unreachable);
    startTheSaver();
    auto program = start();
    EXPECT_TRUE(XDesktop::waitUntil([&] { return !x().saverState().saverOn; }, std::chrono::seconds(5)))
        << "the screen saver that ran at the start stayed over the waiting screens";
    ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(program->pid()); }))
        << "the control window or the desktop shows above the waiting screens\n" << whatShows();
    for (const QRect& monitor : monitors())
        EXPECT_TRUE(XDesktop::waitUntil([&] { return showsWaitingGround(x().grab(monitor)); }))
            << "a monitor does not show the waiting screen";
    keepGrab("waiting");
    EXPECT_TRUE(pointerHiddenAtRest()) << "the pointer shows over the waiting screen";
    x().movePointer(monitors()[1].center() + QPoint(10, 10));
    EXPECT_TRUE(XDesktop::waitUntil([&] { return x().pointerVisible(); })) << "moving the mouse brings the pointer back";
    nothingOfTheDesktopShowsThroughTheDay(*program);
    const std::uint32_t popUp = popUpsStayUnder(program->pid());
    // Another program that raises its pop-up again each time it is put under is answered a few
    // times a second at most, and its pop-up still ends up under the waiting screens.
    const int putUnder = x().keepRaising(popUp, std::chrono::seconds(2));
    EXPECT_GE(putUnder, 1) << "the raised pop-up was left over the waiting screens";
    EXPECT_LE(putUnder, 12) << "the program took turns with another one that keeps raising its pop-up";
    EXPECT_TRUE(nothingOfTheDesktopAbove(program->pid(), Picture::moving)) << "once the pop-up was no longer raised";
    x().closePopUp(popUp);

    closeControlWindow(*program);
    EXPECT_TRUE(fullScreenOnTopEverywhere(program->pid()));
    EXPECT_TRUE(nothingOfTheDesktopAbove(program->pid()));
    escapeFromTheWall(*program);
    keepGrab("after-escape");
    quitWithTheShortcut(*program);
}

// Staff often keep the control window on a monitor of their own, beside a wall on the main screen
// alone: using it, or another program there, never brings the desktop's panels over the wall.
TEST_F(OrvellaDesktop, AWallOnTheMainScreenAloneStaysAboveThePanelsWhileStaffWorkBesideIt)
{
    prepare(Folder::photos, false, Screens::mainOnly);
    auto program = std::make_unique<RunningProgram>(orvellaProgram, home());
    std::optional<ClientWindow> control = controlWindowWithTheKeyboard(*program);
    ASSERT_TRUE(control) << "the control window did not open with the keyboard";
    const QRect beside = monitors()[1];
    x().moveWindow(control->id, beside.topLeft() + QPoint(40, 40));
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        control = ordinaryWindow(program->pid());
        return control && beside.contains(control->geometry);
    })) << "the control window did not move to the second monitor\n" << whatShows();
    const QRect window = control->geometry;
    const QRect bottomBar(window.width() / 2, window.height() - 120, window.width() / 2, 120);
    std::optional<QRect> start;
    ASSERT_TRUE(XDesktop::waitUntil([&] { return (start = filledButton(x().grabWindow(control->id), bottomBar)).has_value(); }))
        << "Start never became ready";
    x().click(window.topLeft() + start->center());
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        const auto walls = fullScreenWindows(program->pid());
        return walls.size() == 1 && walls.front().geometry == monitors().front();
    })) << "Start did not cover the main monitor alone\n" << whatShows();
    ASSERT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitors().front())); })) << whatShows();
    EXPECT_TRUE(nothingOfTheDesktopAbove(program->pid())) << "as the wall came up";
    keepGrab("wall-up");

    // With a window manager a click hands the window the keyboard; the panels have moved by then.
    const auto clickAndWaitForTheKeyboard = [&](QPoint at, std::uint32_t target) {
        x().click(at);
        if (desktopName() == "none")
            return;
        EXPECT_TRUE(XDesktop::waitUntil([&] {
            const auto focus = x().focused();
            return focus && focus->id == target;
        })) << "the click did not hand the window the keyboard\n" << whatShows();
    };
    // The menu bar's free end: a click there does nothing but reach the window.
    const QPoint onControlWindow = window.topLeft() + QPoint(window.width() - 20, 10);
    clickAndWaitForTheKeyboard(onControlWindow, control->id);
    EXPECT_TRUE(nothingOfTheDesktopAbove(program->pid())) << "after a click on the control window";
    keepGrab("after-click-on-control-window");
    // A pop-up over the control window beside the wall stays in front: only the wall keeps them under.
    const QRect overControlWindow(window.center() - QPoint(100, 30), QSize(200, 60));
    const std::uint32_t besideTheWall = x().openPopUp(overControlWindow);
    const std::uint32_t overTheWall = x().openPopUp(QRect(monitors().front().center(), QSize(200, 60)));
    EXPECT_TRUE(nothingOfTheDesktopAbove(program->pid(), Picture::moving)) << "a pop-up shows over the wall";
    const auto onTop = x().topmostAt(overControlWindow.center());
    EXPECT_TRUE(onTop && onTop->id == besideTheWall) << "the pop-up over the control window was put under it\n"
                                                      << whatShows();
    x().closePopUp(besideTheWall);
    x().closePopUp(overTheWall);
    const QRect another(monitors()[2].center() - QPoint(300, 200), QSize(600, 400));
    const std::uint32_t other = x().openWindow(another);
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        const auto top = x().topmostAt(another.center());
        return top && top->id == other;
    })) << "another program's window did not show\n" << whatShows();
    clickAndWaitForTheKeyboard(another.center(), other);
    EXPECT_TRUE(nothingOfTheDesktopAbove(program->pid())) << "after a click on another program beside it";
    keepGrab("after-click-on-another-program");

    clickAndWaitForTheKeyboard(onControlWindow, control->id);
    quitWithTheShortcut(*program);
    EXPECT_TRUE(program->endedInOrder());
}

// A wall brought back at login, with the screen saver already running and no session bus: the
// screens wake, and the program leaves no bus started for it running once it quits.
TEST_F(OrvellaDesktop, AWallResumedAtLoginWakesTheScreensAndLeavesNoSessionBusBehind)
{
    prepare(Folder::photos);
    const std::string startedBus = busStartedForTheDisplay();
    ASSERT_FALSE(x().selectionHeld(startedBus)) << "a session bus was started for the display before the program";
    startTheSaver();
    const testing_support::TempDir runtime;
    RunningProgram program(orvellaProgram, home(),
                           {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()},
                            {QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string())}});
    ASSERT_TRUE(XDesktop::waitUntil([&] { return coversEveryMonitor(program.pid()); }))
        << "the wall never covered the three monitors\n" << whatShows() << program.output();
    EXPECT_TRUE(XDesktop::waitUntil([&] { return !x().saverState().saverOn; }, std::chrono::seconds(5)))
        << "the screen saver that ran at login stayed over the wall";
    EXPECT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitors()[1])); })) << whatShows();
    x().closePopUp(popUpsStayUnder(program.pid()));
    quitWithTheShortcut(program);
    EXPECT_TRUE(program.endedInOrder());
    EXPECT_FALSE(x().selectionHeld(startedBus)) << "the program left a session bus started for it running";
}

// A wall that goes dark in the middle of a service is the worst failure: the server's saver
// and display power stay off while the wall is up, and come back once it is down.
TEST_F(OrvellaDesktop, TheDisplayStaysAwakeWhileTheWallIsUp)
{
    auto program = startAsStaffDo();
    ASSERT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitors()[1])); }));
    const SaverState during = restPastTheSaver();
    EXPECT_FALSE(during.saverOn) << "the screen saver started over the wall";
    EXPECT_TRUE(during.displayOn) << "the display powered down under the wall";
    // Xvfb has no display power management; a server that has it must have it turned off.
    EXPECT_NE(during.dpmsEnabled, std::optional(true)) << "display power saving stayed armed under the wall";
    keepGrab("idle-wall");

    x().tapKey(keys::escape);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenWindows(program->pid()).empty(); }));
    expectTheSaverBack();
    program->signal(SIGTERM);
    EXPECT_TRUE(program->waitForExit(std::chrono::seconds(10)));
}

// Where the session bus has a screen saver service and a session manager, the wall holds both
// off while it is up and gives both back when it comes down.
TEST_F(OrvellaDesktop, TheWallHoldsOffTheSessionBusScreenSaverAndSessionManagerWhileItIsUp)
{
    RecordingSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no session bus could be started";
    auto program = startAsStaffDo({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address()}});
    ASSERT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).size() == 2; }))
        << "the wall did not hold off both services: " << describe(bus.calls());
    for (const auto& call : bus.calls()) {
        if (call.method.ends_with(".Inhibit")) {
            EXPECT_EQ(call.application, "Orvella") << call.method;
        }
        if (call.method == "SessionManager.Inhibit") {
            EXPECT_EQ(call.flags, 8u) << "the session manager is asked to hold off idleness";
        }
    }

    escapeFromTheWall(*program);
    EXPECT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).empty(); }))
        << "taking the wall down left a hold: " << describe(bus.calls());
    quitWithTheShortcut(*program);
    EXPECT_EQ(bus.calls().size(), 4u) << describe(bus.calls());
}

} // namespace
