#include "DesktopJourney/DesktopSession.h"
#include "DesktopJourney/RecordingSessionBus.h"

#include "DisplayEngine/Bundle/BundleWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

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
            const auto result = engine::BundleWriter::write(request, {}, {});
            EXPECT_TRUE(result.succeeded()) << result.errorMessage().value_or("");
            folder = *result.bundleURL();
        } else {
            fs::create_directories(folder);
            fs::copy(payloadParent / "Tavrel", folder / "Tavrel", fs::copy_options::recursive);
        }
        auto player = std::make_unique<RunningProgram>(folder / "Tavrel" / "bin" / "Tavrel", home(), environment);
        EXPECT_TRUE(XDesktop::waitUntil([&] { return fullScreenWindows(player->pid()).size() == 3; }))
            << "the player never covered the three monitors\n"
            << player->output();
        return player;
    }

    // The strip's place: the part of the monitor's bottom band that is no longer what the
    // window shows without it.
    std::optional<QRect> stripOn(const QRect& monitor, const QImage& before)
    {
        const QImage after = x().grab(monitor);
        QRect changed;
        for (int y = monitor.height() / 2; y < monitor.height(); y += 2) {
            for (int x = 0; x < monitor.width(); x += 2) {
                if (before.pixel(x, y) != after.pixel(x, y))
                    changed = changed.united(QRect(x, y, 2, 2));
            }
        }
        if (changed.isEmpty())
            return std::nullopt;
        return changed.translated(monitor.topLeft());
    }

    // Moves the pointer over the window on the monitor, waits for the strip, then presses its
    // last button, Exit.
    void exitThroughTheStrip(RunningProgram& player, const QRect& monitor)
    {
        x().movePointer(monitor.center() + QPoint(20, 20));
        ASSERT_TRUE(XDesktop::waitUntil([&] { return x().pointerVisible(); })) << "moving the mouse shows the pointer";
        const QImage before = x().grab(monitor);
        std::optional<QRect> strip;
        x().movePointer(monitor.center() + QPoint(5, 5));
        ASSERT_TRUE(XDesktop::waitUntil([&] {
            strip = stripOn(monitor, before);
            return strip && strip->height() > 40 && strip->width() > 60;
        })) << "no strip appeared over the window";
        EXPECT_NEAR(strip->center().x(), monitor.center().x(), 4) << "the strip is centred on the monitor";
        EXPECT_LT(strip->bottom(), monitor.bottom() - 40) << "the strip keeps its gap to the bottom edge";
        const auto top = x().topmostAt(strip->center());
        ASSERT_TRUE(top);
        EXPECT_EQ(top->pid, player.pid()) << "something else lies over the strip";
        // Faded in, the strip's dark ground shows over the picture along its top edge.
        const QPoint edge(strip->left() + 20, strip->top() + 4);
        EXPECT_TRUE(XDesktop::waitUntil([&] { return x().grab(QRect(edge, QSize(1, 1))).pixelColor(0, 0).value() < 70; }))
            << "the strip's ground is not dark";
        keepGrab("strip");

        x().click(QPoint(strip->right() - 40, strip->center().y()));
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
    exitThroughTheStrip(*player, monitors()[1]);
}

// A wall keeps moving, so the strip is sought once Space has paused it and it holds still.
TEST_F(PlayerDesktop, EachWallShowsTheStripOverItAndItsExitEndsThePlayer)
{
    for (const Beside beside : {Beside::photoWallBundle, Beside::memoryTableBundle}) {
        SCOPED_TRACE(beside == Beside::photoWallBundle ? "Photo Wall" : "Memory Table");
        auto player = start(beside);
        ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(player->pid()); }));
        const QRect monitor = monitors()[1];
        ASSERT_TRUE(XDesktop::waitUntil([&] { return showsPhoto(x().grab(monitor)); })) << "no wall on the monitor";
        keepGrab(beside == Beside::photoWallBundle ? "photo-wall" : "memory-table");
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
        exitThroughTheStrip(*player, monitor);
        fs::remove_all(home() / "Stick");
    }
}

TEST_F(PlayerDesktop, TheHoldingScreenShowsTheStripWithExitAlone)
{
    auto player = start(Beside::nothing);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return fullScreenOnTopEverywhere(player->pid()); }));
    keepGrab("holding");
    exitThroughTheStrip(*player, monitors()[2]);
}

TEST_F(PlayerDesktop, TheDisplayStaysAwakeWhileThePlayerShows)
{
    for (const Beside beside : {Beside::classicBundle, Beside::nothing}) {
        SCOPED_TRACE(beside == Beside::nothing ? "holding" : "show");
        auto player = start(beside);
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
        exitThroughTheStrip(*player, monitor);
        EXPECT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).empty(); }, std::chrono::seconds(5)))
            << "the player ended with a hold in place: " << describe(bus.calls());
        fs::remove_all(home() / "Stick");
    }
}

// A logout or a shutdown ends the player as its Exit does: in order, giving back every hold.
TEST_F(PlayerDesktop, AnEndTheSystemImposesEndsThePlayerInOrderAndGivesBackItsHolds)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        RecordingSessionBus bus;
        ASSERT_FALSE(bus.address().isEmpty()) << "no session bus could be started";
        auto player = start(Beside::classicBundle, {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address()}});
        ASSERT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).size() == 2; }))
            << "the player did not hold off both services: " << describe(bus.calls());
        player->signal(signal);
        ASSERT_TRUE(player->waitForExit(std::chrono::seconds(10))) << "the player did not end";
        EXPECT_TRUE(player->endedInOrder());
        EXPECT_TRUE(XDesktop::waitUntil([&] { return heldCookies(bus).empty(); }, std::chrono::seconds(5)))
            << "the player ended with a hold in place: " << describe(bus.calls());
        fs::remove_all(home() / "Stick");
    }
}

} // namespace
