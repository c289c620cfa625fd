/*
 * Sends keys and mouse drags to slideshow windows and checks what they post, where they sit and
 * which of them fill their screen. The key tests make a window by hand, press keys on it and read
 * the posts from a log that listens on the shared notification center, with no slideshow running
 * behind the window. The remaining tests start slideshows through the manager, drag either through
 * Qt's window system interface or through the X server's fake input, and read the window's
 * position back from the X server. They call settle() before checking state that changes through
 * queued work, and those that need an X server skip themselves on another platform.
 */
#include "ManagerWindowsFixture.h"

#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WindowHints.h"

#include <QKeyEvent>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace manager_views_testing;
namespace note = engine::slideshow_notification;

// Every command notification a window can post, as it arrives.
class PostLog {
public:
    // Subscribes to each name in the list on the shared center. The handlers capture this, so a
    // log must stay at one address while it listens. A command missing from the list would go
    // unseen, and a test that expects an empty log would pass in spite of it.
    PostLog()
    {
        for (const char* name : {note::previousImage, note::nextImage, note::playPause, note::collageScrollDirection,
                                 note::toggleSortMode, note::toggleCrossFade, note::zoomIn, note::zoomOut,
                                 note::resetZoom, note::increaseInterval, note::decreaseInterval,
                                 note::cycleImageFilter, note::moveToTrash, note::showHelp,
                                 note::openInExternalPlayer, note::escapeKey}) {
            // The name is captured by value because the loop variable is gone by the time a post
            // arrives, and the handler is given only the user info.
            m_observations.push_back(platform::NotificationCenter::shared().observe(
                name, [this, name](const nlohmann::json& userInfo) { posts.push_back({name, userInfo}); }));
        }
    }
    struct Post {
        std::string name;
        nlohmann::json userInfo;
    };
    // In order of arrival. Declared before the observations, so it is destroyed after them.
    std::vector<Post> posts;

private:
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

// Hands the event straight to the window with sendEvent, so the key handler has returned before
// this does and the window needs neither to be shown nor to have the focus. The text is passed
// apart from the key code because a window may look at either; no key release follows.
void press(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&window, &event);
}

// A window of a slideshow that is not running, so no view acts on what it posts.
class SlideshowWindowTest : public ManagerWindowsTest {
protected:
    // A member, so it is listening before a test body makes its window and still is when that
    // window goes.
    PostLog log;
    QUuid id = QUuid::createUuid();
    // The windows here are made alone; the ones the window factory makes take the process's.
    platform::FakeWindowHints hints;
};

// Each row is one key press that must give exactly one post, or none where no command is expected.
// The whole user info is compared, so a surplus entry fails as much as a missing one.
TEST_F(SlideshowWindowTest, TitledWindowKeysPostTheirCommandWithTheWindowsSlideshow)
{
    engine::SlideshowWindow window(engine::SlideshowWindow::Kind::titled, [] { return engine::EscBehavior::stopAll; },
                                   platform::NotificationCenter::shared(), hints);
    // The id must be set before the first press: it is what the expected user info is addressed
    // to.
    window.setSlideshowId(id);
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // What the key typed. The rows for F alone and for F with caps lock have the same key and
        // modifiers and differ only here: "f" posts the filter command, "F" posts nothing.
        QString text;
        const char* expected; // nothing posted when null
        // Left as {} this is a null JSON value, not an empty object. The doubled braces in the
        // rows make an object: {{"reversed", false}} is a list of one key and value pair, while
        // single braces would make an array of two elements.
        nlohmann::json extra;
    };
    const Case cases[] = {
        {"Control and plus", Qt::Key_Plus, Qt::ControlModifier, "+", note::zoomIn, {}},
        {"Control and equals", Qt::Key_Equal, Qt::ControlModifier, "=", note::zoomIn, {}},
        {"Control and minus", Qt::Key_Minus, Qt::ControlModifier, "-", note::zoomOut, {}},
        {"Control and 0", Qt::Key_0, Qt::ControlModifier, "0", note::resetZoom, {}},
        {"Control and [", Qt::Key_BracketLeft, Qt::ControlModifier, "[", note::decreaseInterval, {}},
        {"Control and ]", Qt::Key_BracketRight, Qt::ControlModifier, "]", note::increaseInterval, {}},
        {"Control and R falls to the code table", Qt::Key_R, Qt::ControlModifier, "r", note::toggleSortMode, {}},
        {"left", Qt::Key_Left, Qt::NoModifier, "", note::previousImage, {}},
        {"right", Qt::Key_Right, Qt::NoModifier, "", note::nextImage, {}},
        {"space", Qt::Key_Space, Qt::NoModifier, " ", note::playPause, {}},
        {"down", Qt::Key_Down, Qt::NoModifier, "", note::collageScrollDirection, {{"reversed", false}}},
        {"up", Qt::Key_Up, Qt::NoModifier, "", note::collageScrollDirection, {{"reversed", true}}},
        {"T", Qt::Key_T, Qt::NoModifier, "t", note::toggleCrossFade, {}},
        {"F alone", Qt::Key_F, Qt::NoModifier, "f", note::cycleImageFilter, {}},
        {"Control and F passes on", Qt::Key_F, Qt::ControlModifier, "f", nullptr, {}},
        {"Shift and F passes on", Qt::Key_F, Qt::ShiftModifier, "F", nullptr, {}},
        {"F with caps lock passes on", Qt::Key_F, Qt::NoModifier, "F", nullptr, {}},
        {"delete", Qt::Key_Backspace, Qt::NoModifier, "", note::moveToTrash, {}},
        {"slash", Qt::Key_Slash, Qt::NoModifier, "/", note::showHelp, {}},
        {"O", Qt::Key_O, Qt::NoModifier, "o", note::openInExternalPlayer, {{"surface", "keyboard_O"}}},
        {"a key of no command", Qt::Key_Q, Qt::NoModifier, "q", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the count below would include the posts of earlier rows.
        log.posts.clear();
        press(window, c.key, c.modifiers, c.text);
        if (!c.expected) {
            EXPECT_TRUE(log.posts.empty());
            continue;
        }
        ASSERT_EQ(log.posts.size(), 1U);
        EXPECT_EQ(log.posts[0].name, c.expected);
        nlohmann::json expected = note::addressedTo(id);
        // update() accepts only an object, so the null of a row without extras is swapped for an
        // empty one. For the down key the result is the slideshow's address plus reversed set to
        // false.
        expected.update(c.extra.is_null() ? nlohmann::json::object() : c.extra);
        EXPECT_EQ(log.posts[0].userInfo, expected);
    }
}

// Escape, Right, Space and Control with plus each post from a titled window, so the silence here
// comes from the kind of window and not from the choice of keys.
TEST_F(SlideshowWindowTest, AKioskWindowPostsNothingForAnyKey)
{
    engine::SlideshowWindow window(engine::SlideshowWindow::Kind::kiosk, [] { return engine::EscBehavior::stopAll; },
                                   platform::NotificationCenter::shared(), hints);
    window.setSlideshowId(id);
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Right), int(Qt::Key_Space), int(Qt::Key_F), int(Qt::Key_Plus)}) {
        press(window, key);
        press(window, key, Qt::ControlModifier);
    }
    EXPECT_TRUE(log.posts.empty());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // The list must hold this window exactly once: no request to be kept above fails, and so does
    // a repeated one.
    EXPECT_EQ(hints.keptAbove, std::vector<const QWidget*>{&window});
}

TEST_F(SlideshowWindowTest, EscapeStopsOneOrAllOrFirstLeavesFullScreen)
{
    engine::EscBehavior behavior = engine::EscBehavior::stopAll;
    // The callback reads the local variable by reference, and the window asks it when Escape is
    // pressed. That is why the assignment further down changes the next press without a new
    // window.
    engine::SlideshowWindow window(engine::SlideshowWindow::Kind::titled, [&] { return behavior; },
                                   platform::NotificationCenter::shared(), hints);
    window.setSlideshowId(id);
    press(window, Qt::Key_Escape);
    ASSERT_EQ(log.posts.size(), 1U);
    EXPECT_EQ(log.posts[0].name, note::escapeKey);
    EXPECT_EQ(note::boolValue(log.posts[0].userInfo, note::applyToAllKey), true);
    EXPECT_EQ(note::slideshowId(log.posts[0].userInfo), id);

    behavior = engine::EscBehavior::exitFullscreenFirst;
    window.showFullScreen();
    log.posts.clear();
    press(window, Qt::Key_Escape);
    // The first Escape is used up by leaving full screen. The second finds an ordinary window and
    // posts, with the flag false, so that only this slideshow is meant.
    EXPECT_TRUE(log.posts.empty());
    EXPECT_FALSE(window.isFullScreen());
    press(window, Qt::Key_Escape);
    ASSERT_EQ(log.posts.size(), 1U);
    EXPECT_EQ(note::boolValue(log.posts[0].userInfo, note::applyToAllKey), false);
}

// Where the X server has a window, in the coordinates of its root.
// The widest side of the frame the window manager drew around the window (_NET_FRAME_EXTENTS).
int frameExtent(xcb_connection_t* connection, const QWidget& window)
{
    constexpr const char* name = "_NET_FRAME_EXTENTS";
    // The 1 asks for the atom only if it already exists. If no client has made it, a reply still
    // comes but holds no atom; the property request then fails, its reply is null and the result
    // is 0.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom)
        return 0;
    // Reads up to four 32-bit values from the start of the property and leaves it in place.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::free(atom);
    int widest = 0;
    // Four values of 32 bits are 16 bytes. A window without the property, or with one of another
    // shape, counts as having no frame.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The widest side serves for both axes: sides of 1, 1, 20 and 5 give 20.
        widest = static_cast<int>(*std::max_element(sides, sides + 4));
    }
    std::free(reply);
    return widest;
}

// Asks the X server instead of Qt, whose own record of the position may lag behind a move. The
// window's geometry is relative to its parent, which under a window manager may be the frame, so
// the window's origin is translated to its root. The root comes from the window itself, since each
// X screen has its own. A failed request gives the point 0,0.
QPoint serverPosition(xcb_connection_t* connection, const QWidget& window)
{
    const auto handle = static_cast<xcb_window_t>(window.winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, handle), nullptr);
    if (!geometry)
        return {};
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, handle, root, 0, 0), nullptr);
    if (!place)
        return {};
    const QPoint result(place->dst_x, place->dst_y);
    std::free(place);
    return result;
}

// The pointer as the platform reports it to a window: pressed, moved in steps, released.
void dragPointer(QWindow& window, QPointF from, QPointF by)
{
    // Delivery is synchronous, so the window has handled one event before the next is made. The
    // local position is worked out anew each time because the window may have moved under the
    // pointer since the last event.
    const auto send = [&window](QPointF global, Qt::MouseButtons buttons, Qt::MouseButton button, QEvent::Type type) {
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            &window, window.mapFromGlobal(global), global, buttons, button, type);
    };
    // The first button argument is the set held after the event, the second the one that changed.
    // So the press has the left button in both, a move has it only as held and the release only as
    // changed.
    send(from, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    constexpr int steps = 8;
    // Multiplying before dividing makes the last step land on the full distance: 120,80 goes in
    // moves of 15,10 and the eighth ends at 120,80.
    for (int step = 1; step <= steps; ++step)
        send(from + by * step / steps, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
    send(from + by, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// Under the test command's Xvfb, which has no window manager: the window moves itself.
TEST_F(ManagerWindowsTest, OnX11ATitledWindowMovesWithADragOnItsBackground)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        GTEST_SKIP() << "no X server";
    struct Case {
        const char* name;
        bool kiosk;
        bool controlsShown;
        double zoom;
        bool moves;
    };
    const Case cases[] = {
        {"a titled window, over the photo", false, false, 1, true},
        {"a titled window, its controls shown", false, true, 1, true},
        {"a zoomed photo pans instead", false, false, 2, false},
        {"a kiosk window stays", true, false, 1, false},
    };
    const QPointF by(120, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the start, since a window keeps the kiosk answer it opened with.
        host->kiosk = c.kiosk;
        const QUuid id = startOn(nullptr, solidPhotos(std::string("drag-") + (c.kiosk ? "k" : "t"), Qt::darkCyan, 3));
        engine::SlideshowViewModel& model = *manager->activeSlideshows().at(id).viewModel;
        // The order matters: the controls are revealed first and the fake clock is then moved on,
        // so that they hide again. The assertion on showControls() below confirms the row's
        // starting state.
        model.setZoomLevel(c.zoom);
        model.revealControls();
        if (!c.controlsShown)
            time.advance(60); // past the controls' hiding
        engine::SlideshowWindow& shown = window(id);
        QWindow* handle = shown.windowHandle();
        ASSERT_NE(handle, nullptr);
        // The position to measure from is read only once the window is on show and pending work
        // has run; a late placement would otherwise be taken for a drag.
        ASSERT_TRUE(testing_support::waitUntil([&] { return handle->isExposed(); }));
        settle();
        const QPoint before = serverPosition(x11->connection(), shown);
        ASSERT_EQ(model.showControls(), c.controlsShown);
        const QSizeF offset = model.zoomOffset();

        // The drag starts right of the middle, so one mistaken for a click on that side would show
        // as a changed index below.
        dragPointer(*handle, handle->mapToGlobal(QPointF(shown.width() * 0.7, shown.height() / 2.0)), by);
        const QPoint expected = c.moves ? before + by.toPoint() : before;
        // Where the window must stay put this wait succeeds at once, so the position is checked
        // again after settle() to catch a late move.
        EXPECT_TRUE(testing_support::waitUntil([&] { return serverPosition(x11->connection(), shown) == expected; },
                                               std::chrono::seconds(5)))
            << "at " << serverPosition(x11->connection(), shown).x() << "," << serverPosition(x11->connection(), shown).y();
        settle();
        EXPECT_EQ(serverPosition(x11->connection(), shown), expected);
        EXPECT_EQ(model.currentIndex(), 0) << "a drag is no click on the photo's side";
        // Only the row with zoom 2 may shift the photo inside the window; at zoom 1 the offset
        // must be unchanged, whether the window moved or not.
        EXPECT_EQ(model.zoomOffset() != offset, c.zoom > 1);
        // Frees the screen, so that the next row's slideshow finds it as this one did.
        manager->closeSlideshow(id);
        settle();
    }
}

// On the desktop stage (.ci/test-desktop), with real pointer input: under Openbox the window
// manager moves the window, with no window manager the window follows the pointer itself.
TEST_F(ManagerWindowsTest, OnDesktopATitledWindowMovesWithARealDragOnItsBackground)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const char* desktop = std::getenv("ORVELLA_DESKTOP");
    if (!desktop || QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        GTEST_SKIP() << "not on the desktop stage";
    // The variable's value "none" means that no window manager runs; any other value is taken to
    // mean that one does.
    const bool managed = std::string(desktop) != "none";
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    host->kiosk = false;
    const QUuid id = startOn(nullptr, solidPhotos("desktop-", Qt::darkCyan, 3));
    engine::SlideshowViewModel& model = *manager->activeSlideshows().at(id).viewModel;
    model.revealControls();
    time.advance(60); // past the controls' hiding: the pointer lands on the photo
    engine::SlideshowWindow& shown = window(id);
    ASSERT_TRUE(testing_support::waitUntil([&] { return shown.windowHandle() && shown.windowHandle()->isExposed(); }));
    settle();

    // What the program has seen of the pointer.
    QPointF seen;
    // Installed on the application, so it sees events for every object before they are delivered.
    // Returning false lets each go on to its receiver, and the drag runs as it would without the
    // filter.
    struct Watch : QObject {
        QPointF* seen;
        explicit Watch(QPointF* into) : seen(into) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)
                *seen = static_cast<QMouseEvent*>(event)->globalPosition();
            return false;
        }
    } watch(&seen);
    qApp->installEventFilter(&watch);
    // For a button event the detail is the button's number; for motion, 0 makes the position
    // absolute. The flush is needed because xcb keeps requests in a buffer, and the waits that
    // follow would wait for input never sent.
    const auto fake = [&](std::uint8_t type, std::uint8_t detail, QPoint at) {
        xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(at.x()),
                            static_cast<std::int16_t>(at.y()), 0);
        xcb_flush(connection);
    };
    const QPoint before = serverPosition(connection, shown);
    const QPoint from = before + QPoint(shown.width() * 7 / 10, shown.height() / 2);
    const QPoint start = from + QPoint(12, 8); // past the distance a click may travel
    const QPoint by(150, 100);
    fake(XCB_MOTION_NOTIFY, 0, from);
    fake(XCB_BUTTON_PRESS, 1, from);
    fake(XCB_MOTION_NOTIFY, 0, start);
    // The move past the click distance is what begins the drag, so the test goes no further until
    // the program has received it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen == QPointF(start); }, std::chrono::seconds(10)));
    // The window manager takes the pointer once it has the program's request: until the window
    // moves, the pointer is moved again.
    bool moved = !managed;
    // The target alternates by one pixel in x, because moving the pointer to where it already is
    // would give no new motion. Without a window manager the loop is skipped.
    for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
        fake(XCB_MOTION_NOTIFY, 0, from + by + QPoint(attempt % 2, 0));
        moved = testing_support::waitUntil([&] { return serverPosition(connection, shown) != before; },
                                           std::chrono::seconds(1));
    }
    ASSERT_TRUE(moved) << "the window manager moves it";
    // Ends on the exact target, which an odd attempt overshoots by one pixel. Without a window
    // manager this is the move that carries the window the rest of the way.
    fake(XCB_MOTION_NOTIFY, 0, from + by);
    fake(XCB_BUTTON_RELEASE, 1, from + by);
    // The window manager moves it from where it took over; without one it follows from the press.
    // Window managers take over a frame's width or a title bar's height apart (xfwm4 does).
    const QPoint expected = before + by - (managed ? start - from : QPoint());
    // Under a window manager the expected shift is 150,100 less the 12,8 travelled before it took
    // over, so 138,92, give or take the widest frame side on each axis. Without one it is the full
    // 150,100, exactly.
    const int slack = managed ? frameExtent(connection, shown) : 0;
    const auto near = [&](QPoint at) {
        return std::abs(at.x() - expected.x()) <= slack && std::abs(at.y() - expected.y()) <= slack;
    };
    EXPECT_TRUE(testing_support::waitUntil([&] { return near(serverPosition(connection, shown)); },
                                           std::chrono::seconds(10)))
        << "at " << serverPosition(connection, shown).x() << "," << serverPosition(connection, shown).y() << " for "
        << expected.x() << "," << expected.y();
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(model.currentIndex(), 0) << "a drag is no click on the photo's side";
}

// Window states and view model states are read separately, because a toggle reaches the window
// through a notification and the two could come apart.
TEST_F(ManagerWindowsTest, EachTitledWindowTogglesOnceWhenEverySlideshowTogglesFullScreen)
{
    host->kiosk = false;
    manager->globalSettings().setControlScope(engine::ControlScope::all);
    const auto ids = startOnEveryScreen();
    const auto fullScreen = [&] {
        std::vector<bool> states;
        for (const QUuid& id : ids)
            states.push_back(window(id).isFullScreen());
        return states;
    };
    ASSERT_EQ(fullScreen(), std::vector<bool>(3, false));

    // Linked: every view model toggles and posts once for itself; three posts, one toggle each.
    manager->toggleFullScreen(*manager->activeSlideshows().at(ids[0]).viewModel);
    settle();
    EXPECT_EQ(fullScreen(), std::vector<bool>(3, true));
    for (const QUuid& id : ids)
        EXPECT_TRUE(manager->activeSlideshows().at(id).viewModel->isFullScreen());

    // A post naming one slideshow toggles its window alone, and the view model follows the window.
    platform::NotificationCenter::shared().post(note::toggleFullScreen, note::addressedTo(ids[1]));
    settle();
    // Only the middle window went back. The extra parentheses keep the commas inside the braces
    // from being read as further macro arguments.
    EXPECT_EQ(fullScreen(), (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(manager->activeSlideshows().at(ids[1]).viewModel->isFullScreen());
}

TEST_F(ManagerWindowsTest, ATitledWindowCoversTheScreenItWasGivenAndTheCentreWithout)
{
    host->kiosk = false;
    QScreen* second = QGuiApplication::screens().at(1);
    const QUuid placed = startOn(second, solidPhotos("titled-", Qt::gray, 1));
    EXPECT_FALSE(window(placed).windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window(placed).windowHandle()->screen(), second);
    // The frame geometry is compared, so a title bar and borders, where there are any, count as
    // part of the covered area.
    EXPECT_EQ(window(placed).frameGeometry(), second->geometry());
    // Titled windows run their views at 800 by 600 at least.
    EXPECT_GE(window(placed).minimumSizeHint().width(), 800);

    // Without a screen, the manager picks the first free one.
    const QUuid next = startOn(nullptr, solidPhotos("titled-next-", Qt::gray, 1));
    // The first slideshow is still running and holds the second screen, so the free one picked
    // must be another.
    EXPECT_NE(window(next).windowHandle()->screen(), second);
}

} // namespace
