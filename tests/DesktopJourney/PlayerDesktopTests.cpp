#include "DesktopJourney/DesktopSession.h"
#include "DesktopJourney/PlayerStick.h"
#include "DesktopJourney/RecordingSessionBus.h"

#include "DisplayEngine/Bundle/BundleWriter.h"
#include "Player/Views/ControlsPanel.h"
#include "Player/Views/PlayerControlsController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>

using namespace desktop_testing;
namespace fs = std::filesystem;

namespace {

const fs::path payloadParent = TAVREL_PAYLOAD_PARENT;

// The player as a family starts it from a stick: the program in its "Tavrel" folder, beside an
// exported Classic bundle of photos or beside nothing at all.
class PlayerDesktop : public DesktopSession {
protected:
    enum class Beside { classicBundle, photoWallBundle, memoryTableBundle, nothing };

    std::unique_ptr<RunningProgram> start(Beside beside, const std::vector<std::pair<QString, QString>>& environment = {})
    {
        fs::path folder = home() / "Stick";
        if (beside != Beside::nothing) {
            const fs::path photos = makePhotos("Photos", 3);
            engine::BundleWriteRequest request(home() / "Stick", "Service");
            fs::create_directories(request.destinationDirectory);
            request.sourceFolders = {photos};
            request.flavor = engine::BundleFlavor::withPlayer;
            request.playerPayloadDirectory = payloadParent;
            request.playback.sort = engine::BundleSort::sequential;
            request.playback.mode = beside == Beside::classicBundle ? engine::SlideshowDisplayMode::standard
                                                                    : engine::SlideshowDisplayMode::collage;
            request.playback.collageLayout = beside == Beside::memoryTableBundle ? engine::CollageLayout::scatter
                                                                                 : engine::CollageLayout::flow;
            // One photo stays, so what changes on the screen is the strip.
            request.playback.autoAdvance = false;
            request.playback.intervalSeconds = 3600;
            const auto result = engine::BundleWriter::write(request, platform::Clock::current().now(), {}, {});
            EXPECT_TRUE(result.succeeded()) << result.errorMessage().value_or("");
            folder = *result.bundleURL();
        } else {
            fs::create_directories(folder);
            fs::copy(payloadParent / "Tavrel", folder / "Tavrel", fs::copy_options::recursive);
        }
        auto player = std::make_unique<RunningProgram>(folder / "Tavrel" / "bin" / "Tavrel", home(), environment);
        EXPECT_TRUE(XDesktop::waitUntil([&] { return coversEveryMonitor(player->pid()); }))
            << "the player never covered the three monitors\n"
            << whatShows() << player->output();
        return player;
    }

    // The show as it comes up, after Alt+Tab and after a click on another monitor: the desktop's
    // panels stay under it and the player is one task.
    void nothingOfTheDesktopShowsThroughTheDay(RunningProgram& player, Picture picture)
    {
        EXPECT_TRUE(nothingOfTheDesktopAbove(player.pid(), picture)) << "as the player came up";
        EXPECT_TRUE(oneTaskOf(player.pid()));
        altTab();
        EXPECT_TRUE(nothingOfTheDesktopAbove(player.pid(), picture)) << "after Alt+Tab";
        // Not where a panel was: the strip shows at the foot of the monitor under the pointer.
        const QRect third = monitors()[2];
        // Taken once the monitor has rested: a compositor may still be fading out what Alt+Tab
        // showed, and a picture taken meanwhile would never come again.
        QImage withoutStrip;
        auto restingSince = std::chrono::steady_clock::now();
        XDesktop::waitUntil(
            [&] {
                QImage now = x().grab(third);
                if (now != withoutStrip) {
                    withoutStrip = std::move(now);
                    restingSince = std::chrono::steady_clock::now();
                    return false;
                }
                return std::chrono::steady_clock::now() - restingSince >= std::chrono::milliseconds(300);
            },
            std::chrono::seconds(10));
        x().click(third.center() + QPoint(-200, 100));
        // The click's strip is sought at once: it goes again once the pointer has rested for a few
        // seconds, which the checks below can take on a busy machine.
        if (picture == Picture::known) {
            EXPECT_TRUE(XDesktop::waitUntil([&] { return stripOn(third).has_value(); }))
                << "the click showed no strip on the third monitor";
        }
        EXPECT_TRUE(nothingOfTheDesktopAbove(player.pid(), picture)) << "after a click on the third monitor";
        EXPECT_TRUE(oneTaskOf(player.pid()));
        keepGrab("after-click");
        // It goes before it is sought elsewhere: a strip still up keeps its place while the
        // pointer moves on.
        if (picture == Picture::known) {
            EXPECT_TRUE(XDesktop::waitUntil([&] { return x().grab(third) == withoutStrip; }))
                << "the strip stayed on the third monitor";
        }
    }

    // What the strip shows: its buttons, left to right, and which of them is the chosen style.
    struct Strip {
        std::vector<QRect> symbols;
        std::optional<std::size_t> chosen;
    };
    struct Expected {
        std::size_t buttons;
        std::optional<std::size_t> chosen;
    };
    // A show's strip offers play or pause, previous, next, the three styles (its own marked)
    // and Exit; the holding screen's, Exit alone.
    static Expected stripOf(Beside beside)
    {
        switch (beside) {
        case Beside::photoWallBundle:
            return {7, 3};
        case Beside::memoryTableBundle:
            return {7, 4};
        case Beside::classicBundle:
            return {7, 5};
        case Beside::nothing:
            break;
        }
        return {1, std::nullopt};
    }

    // The strip found by what it is, as its code lays it out and paints it: a band of its
    // height at its gap above the monitor's bottom edge, holding a row of button symbols in its
    // ink (the chosen style's button filled with gold) centred on the monitor, on its dark ground.
    std::optional<Strip> stripOn(const QRect& monitor)
    {
        using player::ControlButton;
        using player::ControlsPanel;
        const int height = ControlButton::minimumHeight + 2 * ControlsPanel::margin;
        const QRect band(monitor.left(), monitor.bottom() + 1 - player::PlayerControlsController::bottomGap - height,
                         monitor.width(), height);
        const QImage picture = x().grab(band);
        if (picture.isNull())
            return std::nullopt;
        const auto near = [](QColor seen, QColor wanted, int tolerance) {
            return std::abs(seen.red() - wanted.red()) <= tolerance && std::abs(seen.green() - wanted.green()) <= tolerance
                   && std::abs(seen.blue() - wanted.blue()) <= tolerance;
        };
        const auto over = [](QColor top, double opacity, QColor under) {
            const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * opacity + b * (1 - opacity))); };
            return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
        };
        // Its ground: whatever lies under it, darkened to nearly the ground's own colour.
        const QColor darkest = over(ControlsPanel::ground, ControlsPanel::groundOpacity, Qt::black);
        const QColor lightest = over(ControlsPanel::ground, ControlsPanel::groundOpacity, Qt::white);
        const auto onGround = [&](int column) {
            for (const int row : {3, ControlsPanel::margin - 2, height - ControlsPanel::margin + 1, height - 4}) {
                const QColor seen = picture.pixelColor(column, row);
                if (seen.red() < darkest.red() - 2 || seen.red() > lightest.red() + 2 || seen.green() < darkest.green() - 2
                    || seen.green() > lightest.green() + 2 || seen.blue() < darkest.blue() - 2
                    || seen.blue() > lightest.blue() + 2)
                    return false;
            }
            return true;
        };
        // The ground along the margins above and below the buttons, from the monitor's middle
        // out: a picture beside the strip (a card of a Memory Table, a photo) ends it.
        int left = picture.width() / 2;
        int right = left;
        if (!onGround(left))
            return std::nullopt;
        while (left > 0 && onGround(left - 1))
            --left;
        while (right + 1 < picture.width() && onGround(right + 1))
            ++right;

        const QColor ink = over(ControlsPanel::ink, ControlsPanel::inkOpacity, ControlsPanel::ground);
        // The symbols' boxes sit above their labels; these rows cross every box and no label.
        const int firstRow = ControlsPanel::margin + ControlButton::symbolSize / 2 - 2;
        const int lastRow = ControlsPanel::margin + ControlButton::symbolSize / 2 + 8;
        struct Run {
            int left;
            int right;
            bool gold;
        };
        std::vector<Run> runs;
        for (int column = left; column <= right; ++column) {
            bool inked = false;
            bool gold = false;
            for (int row = firstRow; row <= lastRow; ++row) {
                const QColor seen = picture.pixelColor(column, row);
                inked = inked || near(seen, ink, 30);
                gold = gold || near(seen, ControlsPanel::chosenFill, 20);
            }
            if (!inked && !gold)
                continue;
            // A symbol's strokes are a few pixels apart at most; buttons are far wider.
            if (!runs.empty() && column - runs.back().right <= 6) {
                runs.back().right = column;
                runs.back().gold = runs.back().gold || gold;
            } else {
                runs.push_back({column, column, gold});
            }
        }
        if (runs.empty())
            return std::nullopt;
        Strip strip;
        for (const Run& run : runs) {
            if (run.gold)
                strip.chosen = strip.symbols.size();
            strip.symbols.emplace_back(band.left() + run.left, band.top() + firstRow, run.right - run.left + 1,
                                       lastRow - firstRow + 1);
        }
        // Centred: its first and last buttons, play or pause and Exit, are as wide as each other,
        // and its ground reaches past them by half the narrowest button at least.
        const int first = (runs.front().left + runs.front().right) / 2;
        const int last = (runs.back().left + runs.back().right) / 2;
        const int halfButton = (ControlButton::minimumLabelWidth + ControlButton::padding) / 2;
        if (std::abs((first + last) / 2 - picture.width() / 2) > 3 || first - halfButton < left || last + halfButton > right)
            return std::nullopt;
        return strip;
    }

    // Moves the pointer over the window on the monitor, waits for the strip with the buttons
    // expected, then presses its last button, Exit.
    void exitThroughTheStrip(RunningProgram& player, const QRect& monitor, Expected expected)
    {
        x().movePointer(monitor.center() + QPoint(20, 20));
        ASSERT_TRUE(XDesktop::waitUntil([&] { return x().pointerVisible(); })) << "moving the mouse shows the pointer";
        std::optional<Strip> strip;
        // The strip leaves after a few seconds of rest; as a person looking for it would, the
        // mouse keeps moving a little until it is found, however slowly the machine draws.
        int nudges = 0;
        const bool found = XDesktop::waitUntil([&] {
            x().movePointer(monitor.center() + QPoint(5 + nudges++ % 2, 5));
            strip = stripOn(monitor);
            return strip && strip->symbols.size() == expected.buttons;
        });
        if (!found)
            keepGrab("no-strip");
        ASSERT_TRUE(found) << "no strip with " << expected.buttons << " buttons appeared over the window"
                           << (strip ? ", only " + std::to_string(strip->symbols.size()) : std::string());
        keepGrab("strip");
        EXPECT_EQ(strip->chosen, expected.chosen) << "the chosen style's button is not marked";
        const QPoint exit = strip->symbols.back().center();
        const auto top = x().topmostAt(exit);
        ASSERT_TRUE(top);
        EXPECT_EQ(top->pid, player.pid()) << "something else lies over the strip";

        x().click(exit);
        EXPECT_TRUE(player.waitForExit(std::chrono::seconds(5))) << "Exit on the strip did not end the player";
    }
};

TEST_F(PlayerDesktop, ClassicShowsTheStripOverThePhotoAndItsExitEndsThePlayer)
{
    auto player = start(Beside::classicBundle);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(player->pid()); }));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitors()[1])); })) << "no photo on the monitor";
    keepGrab("show");
    // Started through the payload's loader, it still names itself to the desktop.
    for (const auto& window : fullScreenWindows(player->pid()))
        EXPECT_EQ(window.className, "Tavrel");
    const auto focus = x().focused();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->pid, player->pid()) << "the show does not hold the keyboard";
    nothingOfTheDesktopShowsThroughTheDay(*player, Picture::known);
    x().closePopUp(popUpsStayUnder(player->pid()));
    exitThroughTheStrip(*player, monitors()[1], stripOf(Beside::classicBundle));
}

// A wall keeps moving, so the strip is sought once Space has paused it and it holds still.
TEST_F(PlayerDesktop, EachWallShowsTheStripOverItAndItsExitEndsThePlayer)
{
    for (const Beside beside : {Beside::photoWallBundle, Beside::memoryTableBundle}) {
        SCOPED_TRACE(beside == Beside::photoWallBundle ? "Photo Wall" : "Memory Table");
        const std::string name = beside == Beside::photoWallBundle ? "photo-wall" : "memory-table";
        auto player = start(beside);
        ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(player->pid()); })) << whatShows();
        const QRect monitor = monitors()[1];
        // What the monitor showed instead stays in the build.
        const bool shown = XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitor)); });
        keepGrab(shown ? name : name + "-no-wall");
        ASSERT_TRUE(shown) << "no wall on the monitor\n" << whatShows() << player->output();
        EXPECT_TRUE(nothingOfTheDesktopAbove(player->pid(), Picture::moving));
        EXPECT_TRUE(oneTaskOf(player->pid()));
        x().tapKey(keys::space);
        // Still for half a second or more: a frame or two alike proves nothing.
        QImage previous = x().grab(monitor);
        int alike = 0;
        ASSERT_TRUE(XDesktop::waitUntil(
            [&] {
                const QImage now = x().grab(monitor);
                alike = now == previous ? alike + 1 : 0;
                previous = now;
                return alike >= 25;
            },
            std::chrono::seconds(15)))
            << "the paused wall does not hold still";
        exitThroughTheStrip(*player, monitor, stripOf(beside));
        fs::remove_all(home() / "Stick");
    }
}

TEST_F(PlayerDesktop, TheHoldingScreenShowsTheStripWithExitAlone)
{
    auto player = start(Beside::nothing);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(player->pid()); }));
    keepGrab("holding");
    nothingOfTheDesktopShowsThroughTheDay(*player, Picture::known);
    x().closePopUp(popUpsStayUnder(player->pid()));
    exitThroughTheStrip(*player, monitors()[2], stripOf(Beside::nothing));
}

TEST_F(PlayerDesktop, TheDisplayStaysAwakeWhileThePlayerShows)
{
    for (const Beside beside : {Beside::classicBundle, Beside::nothing}) {
        SCOPED_TRACE(beside == Beside::nothing ? "holding" : "show");
        // Started while the screen saver runs, it wakes the screens.
        startTheSaver();
        auto player = start(beside);
        EXPECT_TRUE(XDesktop::waitUntil([&] { return !x().saverState().saverOn; }, std::chrono::seconds(5)))
            << "the screen saver that ran at the start stayed over the player";
        // The show holds the display from its first photo on.
        if (beside == Beside::classicBundle) {
            ASSERT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitors()[1])); }));
        }
        const SaverState during = restPastTheSaver();
        EXPECT_FALSE(during.saverOn) << "the screen saver started over the player";
        EXPECT_TRUE(during.displayOn);
        EXPECT_NE(during.dpmsEnabled, std::optional(true));
        x().tapKey(keys::escape);
        ASSERT_TRUE(player->waitForExit(std::chrono::seconds(10))) << "Escape did not end the player";
        expectTheSaverBack();
        fs::remove_all(home() / "Stick");
    }
}

// Where the session bus has a screen saver service and a session manager, the player holds both
// off while it shows, the holding screen too, and gives both back when it ends.
TEST_F(PlayerDesktop, ThePlayerHoldsOffTheSessionBusScreenSaverAndSessionManagerWhileItShows)
{
    for (const Beside beside : {Beside::classicBundle, Beside::nothing}) {
        SCOPED_TRACE(beside == Beside::nothing ? "holding" : "show");
        RecordingSessionBus bus;
        ASSERT_FALSE(bus.address().isEmpty()) << "no session bus could be started";
        auto player = start(beside, {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address()}});
        // The strip is sought where the show's and the holding screen's own journeys seek it,
        // once the windows have settled over everything.
        ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(player->pid()); }));
        const QRect monitor = beside == Beside::classicBundle ? monitors()[1] : monitors()[2];
        if (beside == Beside::classicBundle) {
            ASSERT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitor)); }));
        }
        ASSERT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).size() == 2; }))
            << "the player did not hold off both services: " << describe(bus.calls());
        for (const auto& call : bus.calls()) {
            if (call.method.ends_with(".Inhibit")) {
                EXPECT_EQ(call.application, "Tavrel") << call.method;
            }
        }
        exitThroughTheStrip(*player, monitor, stripOf(beside));
        EXPECT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).empty(); }, std::chrono::seconds(5)))
            << "the player ended with a hold in place: " << describe(bus.calls());
        fs::remove_all(home() / "Stick");
    }
}

// A logout, a shutdown or the display going away ends the player as its Exit does: in order,
// giving back every hold, and leaving nothing of its run behind.
TEST_F(PlayerDesktop, AnEndTheSystemImposesEndsThePlayerInOrderAndGivesBackItsHolds)
{
    struct Case {
        const char* name;
        std::function<void(RunningProgram&)> end;
    };
    const Case cases[] = {
        {"SIGTERM", [](RunningProgram& player) { player.signal(SIGTERM); }},
        {"SIGHUP", [](RunningProgram& player) { player.signal(SIGHUP); }},
        {"display connection lost",
         [this](RunningProgram& player) {
             // Only ever one of the player's own windows: any other id would end another client.
             const auto windows = fullScreenWindows(player.pid());
             ASSERT_FALSE(windows.empty());
             x().killClientOf(windows.front().id);
         }},
    };
    for (const auto& endCase : cases) {
        SCOPED_TRACE(endCase.name);
        RecordingSessionBus bus;
        ASSERT_FALSE(bus.address().isEmpty()) << "no session bus could be started";
        // The player keeps its run's files in the user's runtime folder.
        const fs::path runtime = home() / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        auto player = start(Beside::classicBundle, {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address()},
                                                    {QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string())}});
        ASSERT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).size() == 2; }))
            << "the player did not hold off both services: " << describe(bus.calls());
        ASSERT_EQ(playerRunFoldersIn(runtime), 1) << "the player made no run folder";
        endCase.end(*player);
        ASSERT_TRUE(player->waitForExit(std::chrono::seconds(10))) << "the player did not end";
        EXPECT_TRUE(player->endedInOrder());
        EXPECT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).empty(); }, std::chrono::seconds(5)))
            << "the player ended with a hold in place: " << describe(bus.calls());
        EXPECT_EQ(playerRunFoldersIn(runtime), 0) << "the player left its run folder behind";
        fs::remove_all(home() / "Stick");
    }
}

// The style the show's resume record names, as the player last wrote it.
std::string recordedStyle(const fs::path& home)
{
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(home, error); !error && entry != fs::recursive_directory_iterator();
         entry.increment(error)) {
        if (entry->path().parent_path().filename() != "resume" || entry->path().extension() != ".json")
            continue;
        const auto text = testing_support::readFile(entry->path());
        const auto record = nlohmann::json::parse(text, nullptr, false);
        if (record.is_object() && record.contains("style") && record["style"].is_string())
            return record["style"].get<std::string>();
    }
    return {};
}

// A style key changes the show on every monitor without the desktop showing between the old
// windows and the new ones, in every direction between the three styles, as the server shows
// the monitors all along; the desktop is painted a colour no show has.
TEST_F(PlayerDesktop, AStyleKeyNeverShowsTheDesktopBetweenTheStyles)
{
    constexpr std::uint32_t desktopColour = 0xff00ff;
    x().paintRoot(desktopColour);
    // The next journey finds the desktop as it was.
    const std::shared_ptr<void> unpainted(nullptr, [this](void*) { x().paintRoot(0); });
    auto player = start(Beside::classicBundle);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(player->pid()); })) << whatShows();
    ASSERT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitors()[2])); })) << "no photo on the monitor";
    struct Change {
        std::uint32_t key;
        const char* style;
    };
    const Change changes[] = {{'1', "photo-wall"}, {'2', "memory-table"}, {'3', "classic"},
                              {'2', "memory-table"}, {'1', "photo-wall"}, {'3', "classic"}};
    std::string from = "classic";
    for (const auto& change : changes) {
        SCOPED_TRACE(from + " to " + change.style);
        x().tapKey(change.key);
        ASSERT_TRUE(XDesktop::waitUntil([&] { return recordedStyle(home()) == change.style; }, std::chrono::seconds(10)))
            << "the key chose no style; the record says " << recordedStyle(home());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            for (std::size_t index = 0; index < monitors().size(); ++index) {
                const QImage seen = x().grab(monitors()[index]);
                qsizetype desktop = 0;
                for (int y = 0; y < seen.height(); y += 4) {
                    const auto* line = reinterpret_cast<const QRgb*>(seen.constScanLine(y));
                    for (int x = 0; x < seen.width(); x += 4)
                        desktop += (line[x] & 0xffffff) == desktopColour ? 1 : 0;
                }
                if (desktop > 0) {
                    keepGrab(std::string("desktop-between-") + from + "-and-" + change.style);
                    FAIL() << "the desktop showed on monitor " << index + 1 << "\n" << whatShows();
                }
            }
        }
        EXPECT_TRUE(fullScreenOnTopEverywhere(player->pid())) << whatShows();
        // Full screen by the window manager's word, not only by its size: a window it took for an
        // ordinary one is pushed down by a panel on its monitor.
        const auto fullScreenByWord = [&] {
            const auto shown = monitors();
            return std::all_of(shown.begin(), shown.end(), [&](const QRect& monitor) {
                const auto top = x().topmostAt(monitor.center());
                return top && top->pid == player->pid() && x().hasState(top->id, "_NET_WM_STATE_FULLSCREEN");
            });
        };
        if (x().windowManager()) {
            EXPECT_TRUE(XDesktop::waitUntil(fullScreenByWord, std::chrono::seconds(3))) << whatShows();
        }
        from = change.style;
    }
    x().tapKey(keys::escape);
    EXPECT_TRUE(player->waitForExit(std::chrono::seconds(10))) << "Escape did not end the player";
}

} // namespace
