/*
 * Checks which key presses become player commands, and when the router listens for them. A
 * recorder turns each signal into a word, so a test can compare the exact sequence of commands.
 * The table feeds keys straight to handle(), which needs no start(); the last test sends real Qt
 * key events to a window and depends on start() and stop().
 */
#include "Player/PlayerKeyRouter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace player;

namespace {
struct Recorder {
    std::vector<std::string> calls;
    // These connections have no context object, so they last until the router is destroyed. The
    // recorder must stay at its address and outlive the last signal.
    void wire(PlayerKeyRouter& router)
    {
        QObject::connect(&router, &PlayerKeyRouter::exitRequested, [this] { calls.push_back("exit"); });
        QObject::connect(&router, &PlayerKeyRouter::togglePauseRequested, [this] { calls.push_back("pause"); });
        QObject::connect(&router, &PlayerKeyRouter::nextRequested, [this] { calls.push_back("next"); });
        QObject::connect(&router, &PlayerKeyRouter::previousRequested, [this] { calls.push_back("previous"); });
        QObject::connect(&router, &PlayerKeyRouter::styleRequested,
                         [this](PlayerStyle style) { calls.push_back(std::string(engine::enumText(style))); });
    }
};
} // namespace

TEST(PlayerKeyRouter, KeyTable)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t scanCode;
        bool handled;
        const char* call; // nullptr: no signal
    };
    const auto none = Qt::NoModifier;
    // Modifiers and scan code can outweigh the key itself. Shift-1 arrives as Key_Exclam, yet scan
    // code 10 still selects photo-wall, while keypad 1 arrives as Key_1 with the keypad modifier
    // and is refused.
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, none, 0, true, "exit"},
        {"Shift-Escape", Qt::Key_Escape, Qt::ShiftModifier, 0, true, "exit"},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, 0, true, "exit"},
        {"Ctrl+Shift+Q", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, 0, true, "exit"},
        {"Q alone", Qt::Key_Q, none, 0, false, nullptr},
        {"Space", Qt::Key_Space, none, 0, true, "pause"},
        {"Shift-Space", Qt::Key_Space, Qt::ShiftModifier, 0, true, "pause"},
        {"Ctrl-Space", Qt::Key_Space, Qt::ControlModifier, 0, false, nullptr},
        {"Left", Qt::Key_Left, none, 0, true, "previous"},
        // X marks the arrow keys as keypad keys; they still step.
        {"Right from X", Qt::Key_Right, Qt::KeypadModifier, 0, true, "next"},
        {"Alt-Right", Qt::Key_Right, Qt::AltModifier, 0, false, nullptr},
        {"1", Qt::Key_1, none, 0, true, "photo-wall"},
        {"2", Qt::Key_2, none, 0, true, "memory-table"},
        {"3", Qt::Key_3, none, 0, true, "classic"},
        {"Shift-1 by position", Qt::Key_Exclam, Qt::ShiftModifier, 10, true, "photo-wall"},
        {"Meta-1", Qt::Key_1, Qt::MetaModifier, 10, false, nullptr},
        {"Ctrl-1", Qt::Key_1, Qt::ControlModifier, 10, false, nullptr},
        {"keypad 1", Qt::Key_1, Qt::KeypadModifier, 87, false, nullptr},
        {"4", Qt::Key_4, none, 13, false, nullptr},
        {"A", Qt::Key_A, none, 38, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerKeyRouter router(nullptr);
        Recorder recorder;
        recorder.wire(router);
        EXPECT_EQ(router.handle(c.key, c.modifiers, c.scanCode), c.handled);
        // Comparing the whole list also catches a second signal from one key, and any signal from
        // a refused one.
        EXPECT_EQ(recorder.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// The return value depends on the key alone, not on whether a slot received the signal.
TEST(PlayerKeyRouter, AKeyOfThePlayerIsHandledEvenWithNothingConnected)
{
    PlayerKeyRouter router(nullptr);
    EXPECT_TRUE(router.handle(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(router.handle(Qt::Key_3, Qt::NoModifier));
}

TEST(PlayerKeyRouter, ReadsKeysBeforeAnyWindowAndOnlyWhileStarted)
{
    QWidget window;
    PlayerKeyRouter router(qApp);
    Recorder recorder;
    recorder.wire(router);
    // sendEvent delivers synchronously, so the recorder can be checked as soon as press returns.
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        return event.isAccepted();
    };

    press(Qt::Key_Space);
    EXPECT_TRUE(recorder.calls.empty());
    router.start();
    router.start();
    press(Qt::Key_Space);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"pause"}) << "started twice, called once";
    // One stop must undo both starts: the next Space adds nothing, and after a new start Right
    // adds only "next".
    router.stop();
    press(Qt::Key_Space);
    router.start();
    press(Qt::Key_Right);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"pause", "next"}));
}
