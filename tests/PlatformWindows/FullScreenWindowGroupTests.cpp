/*
 * Shows real widgets through a fake set of window hints and checks which of them the process-wide
 * group makes its leader, where it sends the keyboard and which windows it takes off the taskbar.
 * The tests never add a window to the group themselves: showOn goes through the hints, and the
 * group's state is then read back from shared(), focusWindow() and the fake's own lists. Because
 * the group outlives each test, windows must be gone and their events handled before the next test
 * or table row shows new ones.
 */
#include "Platform/FullScreenWindowGroup.h"
#include "Platform/WindowHints.h"

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using testing_support::waitUntil;

// Full-screen windows on the first `count` screens, shown in screen order as a show shows them.
class FullScreenWindowGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, so the fixed indexes 0 to 2 used below
        // always find a screen.
        ASSERT_EQ(QGuiApplication::screens().size(), 3) << "runs on the three-screen layout";
        platform::WindowHints::setCurrent(hints);
    }
    void TearDown() override
    {
        // The windows go while the fake hints are still current, and the events their closing
        // queues run before the hints are taken away.
        windows.clear();
        QCoreApplication::processEvents();
        platform::WindowHints::setCurrent(nullptr);
    }

    void showOn(int count)
    {
        for (int index = 0; index < count; ++index) {
            auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
            // Showing must not move the keyboard by itself, or the focus checks would see the
            // platform's activation instead of the group's.
            window->setAttribute(Qt::WA_ShowWithoutActivating);
            hints->keepAboveOnEveryWorkspace(*window);
            hints->showFullScreenOn(*window, *QGuiApplication::screens().at(index));
            // Position in the vector equals screen index, which handle() and the geometry checks
            // rely on.
            windows.push_back(std::move(window));
        }
    }
    QWindow* handle(int index) const { return windows.at(static_cast<std::size_t>(index))->windowHandle(); }
    // Lets queued work run without waiting for any timer: a focus the group would take back
    // is taken back by then.
    static void settle()
    {
        // Handling one event can queue another, so the queues are emptied three times over rather
        // than once.
        for (int round = 0; round < 3; ++round) {
            QWindowSystemInterface::flushWindowSystemEvents();
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<platform::FakeWindowHints> hints = std::make_shared<platform::FakeWindowHints>();
    std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(FullScreenWindowGroupTest, TheFirstWindowShownLeadsWithTheKeyboardAndTheOthersLeaveTheTaskbar)
{
    showOn(3);
    auto& group = platform::FullScreenWindowGroup::shared();
    EXPECT_EQ(group.leader(), windows[0].get());
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == handle(0); }));
    // Compares order and count too: the leader must be absent, and a window listed twice would
    // fail.
    EXPECT_EQ(hints->unlisted, (std::vector<const QWidget*>{windows[1].get(), windows[2].get()}));
    for (std::size_t index = 0; index < windows.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(windows[index]->isFullScreen());
        EXPECT_EQ(windows[index]->geometry(), QGuiApplication::screens().at(static_cast<int>(index))->geometry());
    }
}

// Window managers keep full-screen windows above their panels only while they hold the keyboard.
TEST_F(FullScreenWindowGroupTest, TheKeyboardGoesBackToTheLeaderFromWhereTheGroupHidesIt)
{
    struct Case {
        const char* name;
        // 3 covers the whole layout; 2 leaves the screen at index 2 free, which is where the other
        // window stands.
        int screensCovered;
        // Where the keyboard goes; nullptr stands for another program.
        std::function<QWindow*(QWidget& other)> moveKeyboard;
        bool backToTheLeader;
    };
    const auto toOther = [](QWidget& other) {
        other.activateWindow();
        return other.windowHandle();
    };
    // Activating a null window is how Qt learns that none of its windows has the focus. The flush
    // delivers that before the lambda returns, and the null it returns is what focusWindow()
    // should then equal if the group leaves the keyboard alone.
    const auto toAnotherProgram = [](QWidget&) -> QWindow* {
        QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
        QWindowSystemInterface::flushWindowSystemEvents();
        return nullptr;
    };
    const Case cases[] = {
        {"a click on another monitor's window", 3,
         [this](QWidget&) {
             // The windows are looked up when the row runs, since none exists yet while the table
             // is built.
             windows[2]->activateWindow();
             return handle(2);
         },
         true},
        {"the program's own window under the group", 3, toOther, true},
        {"the program's own window on a monitor the group leaves free", 2, toOther, false},
        {"another program, with every monitor covered", 3, toAnotherProgram, true},
        {"another program, with a monitor left free", 2, toAnotherProgram, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        showOn(row.screensCovered);
        QScreen* third = QGuiApplication::screens().at(2);
        QWidget other;
        other.setScreen(third);
        // Inset by 100 pixels on each side, the window lies wholly beneath the group's third
        // window when there is one, and in plain view when only two screens are covered.
        other.setGeometry(third->geometry().adjusted(100, 100, -100, -100));
        other.setAttribute(Qt::WA_ShowWithoutActivating);
        other.show();
        // Each row starts from the leader holding the keyboard, so that what follows is due to
        // this row's move.
        ASSERT_TRUE(platform::FullScreenWindowGroup::shared().activateLeader());
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == handle(0); }));

        QWindow* moved = row.moveKeyboard(other);
        if (row.backToTheLeader) {
            EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == handle(0); }));
        } else {
            // That nothing happens cannot be waited for, so the queued work is run first and the
            // focus must still be where it was put.
            settle();
            EXPECT_EQ(QGuiApplication::focusWindow(), moved);
        }
        // showOn appends, so without this handle(0) would still mean the previous row's leader.
        windows.clear();
        settle();
    }
}

TEST_F(FullScreenWindowGroupTest, WhenTheLeaderGoesTheNextOneLeadsAndComesBackToTheTaskbar)
{
    showOn(3);
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == handle(0); }));
    windows[0]->hide();
    auto& group = platform::FullScreenWindowGroup::shared();
    EXPECT_TRUE(waitUntil([&] { return group.leader() == windows[1].get(); }));
    // The new leader has left the unlisted windows, and only the third remains there.
    EXPECT_EQ(hints->unlisted, std::vector<const QWidget*>{windows[2].get()});
    EXPECT_TRUE(group.activateLeader());
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == handle(1); }));

    // Shown again, the first window stands beside the new leader.
    hints->showFullScreenOn(*windows[0], *QGuiApplication::screens().at(0));
    settle();
    EXPECT_EQ(group.leader(), windows[1].get());
    EXPECT_EQ(QGuiApplication::focusWindow(), handle(1));
}

} // namespace
