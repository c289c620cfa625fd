/*
 * Walks the whole application through one session by way of its own widgets: a folder of generated
 * photos is chosen, a preset picked, a slideshow shown over three screens and ended with Escape,
 * and an export written and read back. Steps that finish later are awaited with waitUntil(), and
 * folder dialogs are answered by a timer armed before the click that opens them. Each stage builds
 * on the state left by the one before, so their order matters. A picture of the main stages is
 * saved along the way.
 */
#include "DisplayEngine/Bundle/BundleReader.h"
#include "Orvella/Interface/OrvellaApp.h"
#include "Orvella/Interface/Views/ControlWindow.h"
#include "Orvella/Interface/Views/ExportBundleSheet.h"
#include "Orvella/Interface/Views/MainView.h"
#include "Orvella/Interface/Views/PresetCard.h"
#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/Export/ExportWrites.h"
#include "Orvella/Model/MainViewModel.h"
#include "Orvella/ThreeScreens.h"
#include "Platform/StorageLocations.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>

using namespace orvella;
namespace fs = std::filesystem;

namespace {

// Under the test command's Xvfb the program meets three real X screens; elsewhere three
// offscreen ones.
const bool screensReady = [] {
    // Qt reads QT_QPA_PLATFORM when the application object is built, so the variable has to be set
    // this early; inside the test body it would come too late.
    if (!std::getenv("DISPLAY"))
        orvella_testing::useThreeOffscreenScreens("orvella-journey");
    // True on both paths: the lambda runs for its side effect, and the count of screens in the
    // test tells whether the layout took hold.
    return true;
}();

using testing_support::waitUntil;

// Answers the next folder dialog the way a person would: go to the folder, press Choose.
void chooseInNextFolderDialog(const fs::path& folder)
{
    // Call this before the click that opens the dialog. A dialog run with exec() keeps the click
    // from returning, but timers still fire inside its nested event loop.
    auto* poll = new QTimer;
    // The folder is captured by value, because this function has returned long before the first
    // tick.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Until a visible file dialog is the active modal widget, a tick does nothing and the next
        // one looks again.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before accept(), so no later tick answers another dialog. deleteLater() is
        // needed because the timer is still emitting the signal that runs this lambda.
        poll->stop();
        poll->deleteLater();
        // The dialog shows the parent and selects the folder in it, so for "USB stick" the answer
        // is that folder and not something inside it.
        dialog->setDirectory(QString::fromStdString(folder.parent_path().string()));
        dialog->selectFile(QString::fromStdString(folder.string()));
        // QFileDialog makes accept() protected, while QDialog has it public and virtual; the cast
        // reaches the file dialog's own override.
        static_cast<QDialog*>(dialog)->accept();
    });
    poll->start(50);
}

void keep(const QImage& grab, const QString& name)
{
    QDir().mkpath(QStringLiteral(ORVELLA_TEST_OUTPUT));
    grab.save(QStringLiteral(ORVELLA_TEST_OUTPUT "/") + name + QStringLiteral(".png"));
}

// Hues step by 53 degrees and wrap at 360, so photo 7 gets 371 % 360 = 11. The twelve photos of
// the test all differ in colour.
fs::path photoFolder(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int index = 0; index < count; ++index) {
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv((index * 53) % 360, 160, 210));
        photo.save(QString::fromStdString((folder / ("photo-" + std::to_string(index) + ".jpg")).string()), "JPEG");
    }
    return folder;
}

// The slideshow windows up now, one per screen they cover.
std::set<QScreen*> wallScreens(const QWidget& control)
{
    // A set counts a screen once however many windows lie on it, so a size of 3 means three
    // different screens. A window that is still smaller than its screen, or off by a pixel,
    // doesn't count.
    std::set<QScreen*> screens;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &control && window->isVisible() && !qobject_cast<QDialog*>(window) && window->screen() &&
            window->geometry() == window->screen()->geometry())
            screens.insert(window->screen());
    return screens;
}

// Whether the X server stacks the wall window above the control window (both on one X
// screen). A window manager hangs each window under a frame of its own, so the root's children
// are compared. Nothing to ask without an X server.
std::optional<bool> wallStacksAbove(const QWidget& control, const QWidget& wall)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // An empty result means "cannot tell", which the caller accepts; only a definite false fails
    // the test.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    xcb_window_t root = XCB_WINDOW_NONE;
    // Climbs from a window to its ancestor directly under the root. With window W in frame F under
    // root R, the first query gives parent F and the second gives R, so F is returned; without a
    // frame, W itself is. The root is noted on the way, for the query of its children below.
    const auto rootChild = [&](xcb_window_t window) {
        while (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)) {
            root = tree->root;
            const xcb_window_t parent = tree->parent;
            // The reply belongs to the caller, so the parent is copied out before the reply is
            // freed.
            std::free(tree);
            if (parent == root || parent == XCB_WINDOW_NONE)
                break;
            window = parent;
        }
        return window;
    };
    const xcb_window_t controlFrame = rootChild(static_cast<xcb_window_t>(control.winId()));
    const xcb_window_t wallFrame = rootChild(static_cast<xcb_window_t>(wall.winId()));
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return std::nullopt;
    // Children come bottom first.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    const auto controlAt = std::find(children, children + count, controlFrame);
    const auto wallAt = std::find(children, children + count, wallFrame);
    // Both positions point into the same array, so the larger one is higher in the stack: control
    // at 2 and wall at 5 gives true. A frame that isn't found sits at the end and gives false.
    // This has to be worked out before the reply is freed.
    const bool above = wallAt != children + count && controlAt != children + count && wallAt > controlAt;
    std::free(tree);
    return above;
}

TEST(OrvellaJourney, AddPhotosStartMemoryTableEscapeAndExportWithThePlayer)
{
    ASSERT_TRUE(screensReady);
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    testing_support::TempDir root;
    // Set before the app is built, so that locations it asks for from its construction on lie in
    // the temporary folder.
    platform::StorageLocations::setCurrent(std::make_shared<platform::FixedStorageLocations>(root.path()));
    const fs::path photos = photoFolder(root / "Family photos", 12);
    const fs::path stick = root / "USB stick";
    fs::create_directories(stick);

    OrvellaApp app(ORVELLA_RESOURCES);
    app.showControlWindow();
    ControlWindow& window = app.controlWindow();
    MainView& view = window.view();
    MainViewModel& model = app.model();
    ASSERT_TRUE(waitUntil([&] { return app.hasLaunched() && !model.isScanning(); }));
    keep(window.grab().toImage(), QStringLiteral("1-first-launch"));

    // Choose the folder, then the memory table.
    chooseInNextFolderDialog(photos);
    view.chooseFolderButton().click();
    // A scan that hasn't begun also reads as not scanning, so the folder and the ability to start
    // are asked for as well.
    ASSERT_TRUE(waitUntil([&] { return model.hasFolders() && !model.isScanning() && model.canStart(); }));
    EXPECT_EQ(model.photosCount(), "12 photos");
    view.presetCard(1).click();
    EXPECT_EQ(model.selectedPresetId(), "memory-table");
    keep(window.grab().toImage(), QStringLiteral("2-ready"));

    // Start: a slideshow window over every screen.
    view.startButton().click();
    ASSERT_TRUE(waitUntil([&] { return wallScreens(window).size() == 3; }, std::chrono::seconds(30)))
        << "windows on " << wallScreens(window).size() << " screens";
    EXPECT_EQ(model.playback().state(), WallState::playing);
    int index = 0;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown != &window && shown->isVisible() && !qobject_cast<QDialog*>(shown))
            keep(shown->grab().toImage(), QStringLiteral("3-wall-screen-%1").arg(++index));
    // The control window stays open under the wall on its own screen, never over it.
    EXPECT_TRUE(window.isVisible());
    // Counted because the loop alone would pass without checking anything if no wall window shared
    // the control window's screen.
    int wallsOverControl = 0;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown != &window && shown->isVisible() && shown->screen() == window.screen()) {
            const auto above = wallStacksAbove(window, *shown);
            wallsOverControl += !above || *above;
            EXPECT_TRUE(!above || *above) << "the control window covers the wall";
        }
    EXPECT_EQ(wallsOverControl, 1);

    // Escape on the wall takes it down and brings the control window back.
    QWidget* wallWindow = nullptr;
    // Any wall window will do, here the last one found: Escape on one has to clear all three
    // screens.
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown != &window && shown->isVisible() && !qobject_cast<QDialog*>(shown))
            wallWindow = shown;
    ASSERT_TRUE(wallWindow && wallWindow->windowHandle());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the native window's QWindow and not to the widget, so the key is passed on by Qt as
    // a real key press is. sendEvent() returns after delivery, so the event can live on the stack.
    QApplication::sendEvent(wallWindow->windowHandle(), &escape);
    ASSERT_TRUE(waitUntil([&] { return wallScreens(window).empty(); }));
    EXPECT_EQ(model.playback().state(), WallState::stopped);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(view.startButton().isVisible());

    // Export to the stick, with the player.
    view.exportButton().click();
    ASSERT_TRUE(view.exportSheet());
    auto* sheet = view.exportSheet()->findChild<ExportBundleSheet*>();
    ASSERT_TRUE(sheet);
    chooseInNextFolderDialog(stick);
    sheet->chooseButton().click();
    ASSERT_TRUE(waitUntil([&] { return sheet->exportButton().isEnabled(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(sheet->model().includesPlayer());
    keep(view.exportSheet()->grab().toImage(), QStringLiteral("4-export"));
    sheet->exportButton().click();
    // If the export doesn't finish in time, the texts on the sheet are printed, which shows how
    // far it got.
    ASSERT_TRUE(waitUntil([&] { return sheet->doneButton().isVisible(); }, std::chrono::seconds(120)))
        << sheet->shownTexts().join(QLatin1Char('\n')).toStdString();
    keep(view.exportSheet()->grab().toImage(), QStringLiteral("5-exported"));
    // Copied out before Done is clicked, since that click closes the sheet and the pointer isn't
    // used after it.
    const auto bundle = sheet->model().exportedBundleURL();
    ASSERT_TRUE(bundle);
    sheet->doneButton().click();
    EXPECT_FALSE(view.exportSheet());

    // Opening the result with the engine's reader checks the export from the reading side: no
    // reports, and as many items as photos were made.
    const engine::BundleOpenResult opened = engine::BundleReader::open(*bundle, engine::BundleOpenOptions{});
    ASSERT_TRUE(opened.isSuccess());
    EXPECT_TRUE(opened.reports().empty());
    EXPECT_EQ(opened.bundle->items().size(), 12u);

    // Writes are waited for while the temporary folder still exists. The folder was declared
    // before the app, so it is also removed after the app is destroyed.
    model.stopWall();
    ExportWrites::waitForIdle();
    AppLog::keepIn({}, nullptr);
}

} // namespace
