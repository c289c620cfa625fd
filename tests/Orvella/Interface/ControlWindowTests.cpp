/*
 * Drives the control window as staff would, by clicking, tabbing, closing and moving it, and reads
 * the outcome back from the widgets, the model, the playback state and the stores. A test sets up
 * folders, branding or shell features first, then calls makeWindow(), because the window is built
 * from what is there at that moment. model->rescan() begins a scan whose work waits in tasks until
 * finishAll(), so the state in between can be checked too. Fades are run to their end by hand, and
 * processEvents() lets posted layout and playback work happen before anything is measured.
 * Visibility is asked with isVisibleTo(window.get()), which tells whether a widget would show
 * inside the window even if the window itself is not shown.
 */
#include "ControlWindowFixture.h"
#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/PresetCard.h"
#include "Orvella/Interface/Views/ElidedLabel.h"
#include "Orvella/Interface/Views/ToggleSwitch.h"
#include "Orvella/Interface/Views/WindowFrameAutosave.h"
#include "Platform/KeyValueStore.h"
#include "support/OffscreenScreens.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QDialog>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

using namespace orvella;
using namespace orvella_testing;

namespace {

// Both users of the helper below call it after makeWindow() and before the export button is
// clicked, so the replaced functions are in place when the sheet opens.
class ControlWindowTest : public ControlWindowFixture {
protected:
    // Exports go to a roomy stick with nothing on it, and carry no player.
    void exportToAnEmptyStick()
    {
        // The answer repeats the path it was asked about, so it suits whatever folder is
        // inspected. The size 1 << 30 is 1,073,741,824, which still fits a 32-bit int; one more
        // shift would not.
        exportEnvironment.inspect = [](const std::filesystem::path& folder) {
            return engine::BundleDestinationInfo(folder.string(), true, true, 1 << 30, "vfat");
        };
        // The two lookups that return an empty optional report that nothing was found, and the
        // estimate is a default-built one, so no real disk or installed payload affects the sheet.
        exportEnvironment.replacementNotice = [](const auto&, const auto&) { return std::optional<std::string>(); };
        exportEnvironment.estimate = [](const auto&, bool, const auto&) { return engine::BundleSizeEstimate{}; };
        exportEnvironment.locatePlayerPayload = [] { return std::optional<std::filesystem::path>(); };
    }
};

// Runs the scan row's fade to its end at once: what matters is where it ends, not how long.
void endScanFade(MainView& view)
{
    // Setting a running animation to its full duration makes Qt stop it, and whatever is tied to
    // its end happens within this call. A fade that is not running is left alone, so calling this
    // when nothing fades changes nothing.
    QPropertyAnimation& fade = view.scanRowFade();
    if (fade.state() == QAbstractAnimation::Running)
        fade.setCurrentTime(fade.duration());
}

// Covers the first launch: no folder has been set, so the empty state stands in place of the
// folder view and Start can neither be used nor explain itself with a hint.
TEST_F(ControlWindowTest, WithoutFoldersThePhotosSectionOffersTheFirstChoice)
{
    // useFolders() is deliberately not called before this, which is what leaves the section empty.
    makeWindow();
    MainView& shown = view();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvella"));
    EXPECT_TRUE(shown.emptyState().isVisibleTo(window.get()));
    EXPECT_FALSE(shown.folderView().isVisibleTo(window.get()));
    const QStringList texts = shown.shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("PHOTOS")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Choose the photos for this service.")));
    EXPECT_TRUE(shown.chooseFolderButton().isVisibleTo(window.get()));
    EXPECT_FALSE(shown.startButton().isEnabled());
    EXPECT_DOUBLE_EQ(shown.startOpacity(), 0.35);
    EXPECT_TRUE(shown.startHintLabel().isHidden()) << "the hint speaks only once folders exist";
    EXPECT_FALSE(shown.productLineLabel().isVisibleTo(window.get()));
    keepGrab(window->grab().toImage(), QStringLiteral("control-window-no-folder"));

    // Clicking Start while it cannot start does nothing.
    shown.startButton().click();
    // QAbstractButton::click() returns at once on a disabled button and sends no clicked signal,
    // so the wall stays stopped.
    EXPECT_EQ(playback->state(), WallState::stopped);
}

// Follows one folder through the whole round in order: scanning, ready, another preset chosen,
// playing, stopped. Each stage starts from the state the one before it left, so the steps cannot
// be reordered.
TEST_F(ControlWindowTest, AFolderIsScannedThenReadyThenPlaysAndStops)
{
    // The name holds a tag, an ampersand and an apostrophe. Shown as rich text it would lose its
    // <b> and turn bold, so the checks below want the literal text and the plain text format.
    const auto folder = photoFolder(root.path(), "<b>Mum & Dad's photos", 3);
    useFolders({folder});
    makeWindow();
    MainView& shown = view();
    // The scan is now pending and stays so until tasks->finishAll(), which gives the checks of the
    // scanning state a fixed moment to look at.
    model->rescan();
    EXPECT_TRUE(shown.scanRow().isVisibleTo(window.get()));
    EXPECT_EQ(shown.scanStatusLabel().text(), QStringLiteral("Looking through the folder for photos…"));
    EXPECT_EQ(shown.photosHeadlineLabel().text(), QStringLiteral("<b>Mum & Dad's photos"));
    EXPECT_EQ(shown.photosHeadlineLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(shown.startHintLabel().text(), QStringLiteral("Start will be ready once the photos have loaded."));
    EXPECT_FALSE(shown.startButton().isEnabled());
    // The row is still fading in here; its opacity reaches 1 only once the fade has ended.
    endScanFade(shown);
    EXPECT_DOUBLE_EQ(shown.scanRowOpacity(), 1);
    keepGrab(window->grab().toImage(), QStringLiteral("control-window-scanning"));

    // Finishing the scan starts the fade out but does not hide the row. It is hidden when the fade
    // ends, which is why visibility is checked both before and after endScanFade().
    tasks->finishAll();
    EXPECT_TRUE(shown.scanRow().isVisibleTo(window.get())) << "the row fades out in its place";
    endScanFade(shown);
    EXPECT_FALSE(shown.scanRow().isVisibleTo(window.get()));
    EXPECT_DOUBLE_EQ(shown.scanRowOpacity(), 0);
    EXPECT_EQ(shown.photosCountLabel().text(), QStringLiteral("3 photos"));
    EXPECT_EQ(shown.photosPathLabel().text(), QString::fromStdString(folder.string()));
    EXPECT_TRUE(shown.thumbnailStrip().isVisibleTo(window.get()));
    EXPECT_TRUE(shown.changeFolderButton().isVisibleTo(window.get()));
    EXPECT_TRUE(shown.addAnotherButton().isVisibleTo(window.get()));
    EXPECT_TRUE(shown.settingsButton().isVisibleTo(window.get()));
    EXPECT_TRUE(shown.startButton().isEnabled());
    EXPECT_DOUBLE_EQ(shown.startOpacity(), 1);
    EXPECT_TRUE(shown.presetCard(0).isSelected());
    keepGrab(window->grab().toImage(), QStringLiteral("control-window-ready"));

    // The memory table is picked, saved, and the next Start uses it.
    shown.presetCard(1).click();
    // The choice must reach three places: the model, the cards, of which just the clicked one
    // stays selected, and the stored configuration.
    EXPECT_EQ(model->selectedPresetId(), "memory-table");
    EXPECT_TRUE(shown.presetCard(1).isSelected());
    EXPECT_FALSE(shown.presetCard(0).isSelected());
    EXPECT_EQ(store->config().presetId, "memory-table");

    shown.startButton().click();
    // The event loop gets a turn before the state is read, so work posted by the click has been
    // done. The same holds after Stop.
    QCoreApplication::processEvents();
    EXPECT_EQ(playback->state(), WallState::playing);
    EXPECT_TRUE(shown.stopButton().isVisibleTo(window.get()));
    EXPECT_FALSE(shown.startButton().isVisibleTo(window.get()));
    EXPECT_FALSE(shown.settingsButton().isVisibleTo(window.get()));
    EXPECT_FALSE(shown.changeFolderButton().isVisibleTo(window.get()));
    // The sheet can be asked for from the button and from the window's action, so both have to be
    // off while the wall plays and both come back after Stop.
    EXPECT_FALSE(shown.exportButton().isEnabled());
    EXPECT_FALSE(window->exportAction().isEnabled());
    EXPECT_EQ(shown.wallStatusLabel().text(), QStringLiteral("Showing on 3 screens"));
    keepGrab(window->grab().toImage(), QStringLiteral("control-window-playing"));

    shown.stopButton().click();
    QCoreApplication::processEvents();
    EXPECT_EQ(playback->state(), WallState::stopped);
    // An assertion and not an expectation, because the next line reads through the optional and
    // must not do so when it is empty.
    ASSERT_TRUE(store->config().session);
    EXPECT_TRUE(store->config().session->stoppedUtc.has_value());
    EXPECT_TRUE(shown.startButton().isVisibleTo(window.get()));
    EXPECT_TRUE(shown.changeFolderButton().isVisibleTo(window.get()));
    EXPECT_TRUE(shown.exportButton().isEnabled());
    EXPECT_TRUE(window->exportAction().isEnabled());
}

// Export and Start look as unavailable as they are: drawn at a third of their strength over the
// bottom bar while they cannot be used.
TEST_F(ControlWindowTest, UnavailableButtonsAreDimmed)
{
    useFolders({photoFolder(root.path(), "Album", 2)});
    makeWindow();
    MainView& shown = view();
    // Grabs the window afresh at each call, since the button's look depends on its state at that
    // moment. The window is grabbed and not the button alone, so the bar behind a see-through
    // button is in the picture.
    const auto look = [&](const QWidget& button) {
        return brightestOf(window->grab().toImage(), *window, button);
    };
    const int ground = brightness(Theme::surface());
    // The brightness expected when a button is blended over the bar. With a ground of 40, a full
    // brightness of 240 and an opacity of 0.35 this gives 40 + 0.35 * 200 = 110. It works for a
    // button darker than the ground as well, as the difference is then negative.
    const auto dimmed = [ground](int full) { return ground + OrvellaButtonStyle::disabledOpacity * (full - ground); };

    model->rescan();
    ASSERT_FALSE(shown.startButton().isEnabled());
    // Measured while the scan is pending, but compared only after finishAll(), because the full
    // brightness it is judged against can be measured only once Start is enabled. The tolerance of
    // 6 levels leaves room for rounding in the blend.
    const int startWhileScanning = look(shown.startButton());
    tasks->finishAll();
    ASSERT_TRUE(shown.startButton().isEnabled());
    const int startReady = look(shown.startButton());
    EXPECT_NEAR(startWhileScanning, dimmed(startReady), 6);
    // Taken before Start is clicked, as the measure for both later looks: the dimmed one while
    // playing and the restored one after Stop.
    const int exportReady = look(shown.exportButton());

    shown.startButton().click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(shown.exportButton().isEnabled());
    EXPECT_NEAR(look(shown.exportButton()), dimmed(exportReady), 6);
    shown.stopButton().click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown.exportButton().isEnabled());
    // No blend is involved this time, so the brightness must match exactly and not merely come
    // near.
    EXPECT_EQ(look(shown.exportButton()), exportReady);
}

// A fade out that is overtaken by a new scan must not hide the row when it ends, or staff would
// see no sign of the second scan.
TEST_F(ControlWindowTest, AScanStartedWhileTheRowFadesOutKeepsTheRow)
{
    useFolders({photoFolder(root.path(), "Album", 2)});
    makeWindow();
    MainView& shown = view();
    model->rescan();
    endScanFade(shown);
    tasks->finishAll();
    // The test means something only if the fade out is really under way, hence the assertion
    // before it is moved to its middle.
    ASSERT_EQ(shown.scanRowFade().state(), QAbstractAnimation::Running);
    shown.scanRowFade().setCurrentTime(shown.scanRowFade().duration() / 2);

    // The row is half faded when this scan starts. The fade then run to its end has to be one
    // towards 1; had the old one gone on, the row would end hidden with an opacity of 0.
    model->rescan();
    endScanFade(shown);
    EXPECT_TRUE(shown.scanRow().isVisibleTo(window.get()));
    EXPECT_DOUBLE_EQ(shown.scanRowOpacity(), 1);
    EXPECT_EQ(shown.scanStatusLabel().text(), QStringLiteral("Looking through the folder for photos…"));
}

// Uses a path that was never created, which is how a stick that has been pulled out looks to the
// program.
TEST_F(ControlWindowTest, AMissingFolderIsNamedInTheNotice)
{
    // The angle brackets would vanish if the notice were read as rich text, so they prove that the
    // folder's name is shown literally.
    useFolders({root.path() / "Unplugged <stick>"});
    makeWindow();
    model->rescan();
    tasks->finishAll();
    const QLabel& notice = view().folderNoticeLabel();
    EXPECT_TRUE(notice.isVisibleTo(window.get()));
    EXPECT_EQ(notice.text(), QStringLiteral("Unplugged <stick> is not available on this computer right now. Reconnect "
                                            "it, or choose another folder."));
    EXPECT_EQ(notice.textFormat(), Qt::PlainText);
    // Start's hint speaks of a folder without photos, while the notice above names the folder that
    // cannot be reached; the two texts are separate and both have to be right.
    EXPECT_EQ(view().startHintLabel().text(),
              QStringLiteral("There are no photos in this folder yet. Choose another folder."));
    keepGrab(window->grab().toImage(), QStringLiteral("control-window-missing-folder"));
}

// A folder deleted while the program runs is noticed when the window comes back to the front.
TEST_F(ControlWindowTest, TheWindowComingBackNoticesADeletedFolder)
{
    const auto folder = photoFolder(root.path(), "Album", 12);
    useFolders({folder});
    makeWindow();
    model->rescan();
    tasks->finishAll();
    ASSERT_EQ(view().photosCountLabel().text(), QStringLiteral("12 photos"));
    {
        // Another window takes the activation first, because activating a window that is already
        // active would be no change and would send nothing. The folder goes while the control
        // window is in the background, and the inner scope destroys the other window before the
        // control window is called back.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
        std::filesystem::remove_all(folder);
    }
    // The test asks for no rescan itself: the scan completed by finishAll() below must have been
    // started by the window becoming active.
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    tasks->finishAll();
    EXPECT_EQ(view().photosCountLabel().text(), QStringLiteral("0 photos"));
    EXPECT_FALSE(view().startButton().isEnabled());
    EXPECT_EQ(view().folderNoticeLabel().text(), QStringLiteral("Album is not available on this computer right now. "
                                                                "Reconnect it, or choose another folder."));
}

// Checks how a logo's size is fitted, then the home's name with the branding allowed, then the
// same branding held back from this window.
TEST_F(ControlWindowTest, TheHeaderShowsTheHomesBrandingOnlyWhenAllowed)
{
    struct Case {
        QSize logo;
        QSize frame;
    };
    // The proportions are kept and the tighter limit decides: 1000 x 100 shrinks by 0.26 to a
    // width of 260, 100 x 200 shrinks by 0.2 to a height of 40. A logo with no width gives an
    // empty size.
    for (const Case& row : {Case{{1000, 100}, {260, 26}}, Case{{100, 200}, {20, 40}}, Case{{0, 50}, {0, 0}}})
        EXPECT_EQ(MainView::headerLogoSize(row.logo), row.frame) << row.logo.width() << "x" << row.logo.height();

    CustomerBranding branding;
    branding.displayName = "<i>Rowan</i> & Daughters";
    // The store is replaced before makeWindow(), so the window starts with this branding and needs
    // no later change to show it.
    brandingStore = std::make_shared<InMemoryBrandingStore>(branding);
    makeWindow();
    EXPECT_EQ(view().headerName().text(), QStringLiteral("<i>Rowan</i> & Daughters"));
    EXPECT_EQ(view().headerName().textFormat(), Qt::PlainText);
    EXPECT_TRUE(view().productLineLabel().isVisibleTo(window.get()));
    EXPECT_EQ(view().productLineLabel().text(), QStringLiteral("Orvella"));

    // The name stays in the branding and only the flag changes. The header going back to the
    // product's own name therefore shows that the flag decides, and the line below it goes too, as
    // it would repeat that name.
    branding.showOnControlWindow = false;
    model->setBranding(branding);
    model->saveBranding();
    EXPECT_EQ(view().headerName().text(), QStringLiteral("Orvella"));
    EXPECT_FALSE(view().headerLogo().isVisibleTo(window.get()));
    EXPECT_FALSE(view().productLineLabel().isVisibleTo(window.get()));
}

// The header's logo is scaled smoothly, which is costly: once when it changes, never on the
// rounds that change something else.
TEST_F(ControlWindowTest, TheHeaderLogoIsScaledOnlyWhenItChanges)
{
    fileBranding = std::make_shared<JsonBrandingStore>(root.path() / "branding" / JsonBrandingStore::fileName);
    makeWindow();
    // Saves a picture of one colour and lets the model choose it through the chooser's prepared
    // answer. An ASSERT inside a lambda leaves just the lambda, so after a failed save the test
    // itself goes on to the checks that follow.
    const auto chooseLogo = [this](const char* name, QColor colour) {
        QImage logo(400, 100, QImage::Format_RGB32);
        logo.fill(colour);
        const auto file = root.path() / name;
        ASSERT_TRUE(logo.save(QString::fromStdString(file.string())));
        chooser->answer = file;
        model->chooseLogo();
    };
    // With one colour throughout, a single pixel tells which logo is shown. The point lies inside
    // the picture, away from edges where scaling could blend.
    const auto logoColour = [this] {
        return view().headerLogo().pixmap().toImage().pixelColor(10, 10);
    };
    chooseLogo("green.png", QColor(30, 160, 70));
    ASSERT_TRUE(view().headerLogo().isVisibleTo(window.get()));
    // 400 x 100 is limited by the height of 40, a factor of 0.4, which gives 160 x 40.
    EXPECT_EQ(view().headerLogo().size(), QSize(160, 40));
    EXPECT_EQ(logoColour(), QColor(30, 160, 70));
    // A pixmap's cache key stays the same as long as its contents do, and a newly scaled pixmap
    // gets a new one. Comparing keys therefore shows whether scaling was done again, even if the
    // result would look the same.
    const qint64 scaled = view().headerLogo().pixmap().cacheKey();

    // Neither the idle rounds nor a new name touch the logo. The name is checked first to prove
    // that the header did take up the change, so an unchanged key is not just a header that was
    // never refreshed.
    for (int round = 0; round < 3; ++round)
        model->reconcileTick();
    CustomerBranding named = model->branding();
    named.displayName = "Rowan & Daughters";
    model->setBranding(named);
    model->saveBranding();
    EXPECT_EQ(view().headerName().text(), QStringLiteral("Rowan & Daughters"));
    EXPECT_EQ(view().headerLogo().pixmap().cacheKey(), scaled);

    // The second logo has the same measurements as the first, so a new key can come only from the
    // picture having changed; a check on size alone would miss it.
    chooseLogo("red.png", QColor(200, 20, 20));
    EXPECT_NE(view().headerLogo().pixmap().cacheKey(), scaled);
    EXPECT_EQ(logoColour(), QColor(200, 20, 20));
}

// The shell decides which buttons exist, so a feature taken out of its set must not show even when
// a folder is ready.
TEST_F(ControlWindowTest, AShellWithoutAddAnotherShowsChangeFolderAlone)
{
    // Removed before makeWindow(), so the window is built from the reduced set.
    brand.enabledFeatures.erase(ShellFeatureFlag::addAnotherFolder);
    useFolders({photoFolder(root.path(), "Family", 1)});
    makeWindow();
    model->rescan();
    tasks->finishAll();
    EXPECT_TRUE(view().changeFolderButton().isVisibleTo(window.get()));
    EXPECT_FALSE(view().addAnotherButton().isVisibleTo(window.get()));
}

// However the sheet goes away, the model's snapshot and the sheet have to be cleared together. A
// snapshot left behind would keep the export button off.
TEST_F(ControlWindowTest, AnExportSheetDismissedByAnyMeansClearsTheExport)
{
    useFolders({photoFolder(root.path(), "Family", 2)});
    makeWindow();
    model->rescan();
    tasks->finishAll();
    exportToAnEmptyStick();

    // Both ways run on the same window, so the second round also proves that an export can be
    // opened again after the first was dismissed.
    for (const bool byTheSystem : {false, true}) {
        SCOPED_TRACE(byTheSystem ? "dismissed by the system" : "Cancel");
        view().exportButton().click();
        ASSERT_TRUE(view().exportSheet());
        EXPECT_TRUE(model->exportSnapshot().has_value());
        EXPECT_FALSE(view().exportButton().isEnabled()) << "one export sheet at a time";
        EXPECT_FALSE(window->exportAction().isEnabled());
        // QDialog calls reject() when it is closed with Escape or by its window's close button, so
        // this stands for a dismissal that never passes through Cancel.
        if (byTheSystem)
            view().exportSheet()->reject();
        else
            EXPECT_TRUE(clickButton(*view().exportSheet(), QStringLiteral("Cancel")));
        EXPECT_FALSE(view().exportSheet());
        EXPECT_FALSE(model->exportSnapshot().has_value());
        EXPECT_TRUE(view().exportButton().isEnabled());
    }
}

// The model's flag and the sheet must agree after each way of closing; a flag left true would
// claim a sheet that is no longer there.
TEST_F(ControlWindowTest, SettingsOpenFromTheBottomBarAndDoneClosesThem)
{
    makeWindow();
    view().settingsButton().click();
    EXPECT_TRUE(model->isShowingSettings());
    ASSERT_TRUE(view().settingsSheet());
    EXPECT_TRUE(clickButton(*view().settingsSheet(), QStringLiteral("Done")));
    EXPECT_FALSE(model->isShowingSettings());
    EXPECT_FALSE(view().settingsSheet());

    view().settingsButton().click();
    QDialog* sheet = view().settingsSheet();
    ASSERT_TRUE(sheet);
    // This goes round the Done button, so the model can learn of the closing only from the dialog
    // itself.
    sheet->reject();
    EXPECT_FALSE(model->isShowingSettings()) << "a sheet closed by the system writes false back";
}

// Closing the window keeps its frame, and a newly built window takes it up again.
TEST_F(ControlWindowTest, TheWindowReopensWhereItWasLeft)
{
    // A screen the saved frame fits on: a frame that does not is pulled inside (below).
    testing_support::ScopedOffscreenScreens screens({{"Wide", {0, 0, 1920, 1080}}});
    ASSERT_TRUE(screens.applied());
    makeWindow();
    window->setGeometry(120, 90, 1010, 760);
    // Read back from the window and not taken from the numbers above, as the window may adjust
    // what it is asked for.
    const QRect placed = window->geometry();
    window->close();
    // Destroys the window, so the next one can know the place only from the store.
    window.reset();
    // The key is written out on purpose of the check: a frame kept under another name would not be
    // found here, nor would frames that staff already have.
    EXPECT_TRUE(platform::KeyValueStore::standard().dataValue("OrvellaControlWindow").has_value());
    makeWindow();
    EXPECT_EQ(window->geometry().size(), placed.size());
    EXPECT_EQ(window->geometry().topLeft(), placed.topLeft());
}

// A Wayland compositor gives a window the keyboard before the program learns the window is
// active; a quit pressed then reaches the window with no window active, and still quits.
TEST_F(ControlWindowTest, AQuitPressedBeforeAnyWindowIsActiveStillQuits)
{
    makeWindow();
    // Hiding the window leaves the application with no active window, the state the compositor
    // creates; the next line makes sure of it.
    window->hide();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    // The quit key as desktops bind it (the offscreen platform binds none).
    window->quitAction().setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    int quits = 0;
    // Cuts the action off from the application object, so triggering it adds to the counter and
    // does not reach the application that runs the tests.
    QObject::disconnect(&window->quitAction(), &QAction::triggered, qApp, nullptr);
    QObject::connect(&window->quitAction(), &QAction::triggered, [&] { ++quits; });
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int quitsAfter;
    };
    // quits is never set back, so the last number is a running total: Q alone leaves it at 0,
    // Ctrl+Q brings it to 1. The first case shows that an ordinary letter is not taken for a quit.
    const Case cases[] = {{"Q alone", Qt::NoModifier, 0}, {"Ctrl+Q", Qt::ControlModifier, 1}};
    for (const auto& keyCase : cases) {
        SCOPED_TRACE(keyCase.name);
        // A plain key carries its letter as text while the one with Ctrl carries none, so the
        // window sees events shaped like typed ones.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, keyCase.modifiers, keyCase.modifiers ? QString() : QStringLiteral("q"));
        // Sent to the native window and not to a widget, because that is where a key arrives
        // before any widget has the focus.
        QCoreApplication::sendEvent(window->windowHandle(), &press);
        EXPECT_EQ(quits, keyCase.quitsAfter);
    }
}

// Puts a widget's rectangle in screen coordinates, so widgets with different parents can be
// compared with each other, with the window and with the screen.
const QRect globalRect(const QWidget& widget) { return {widget.mapToGlobal(QPoint()), widget.size()}; }

// A 4K laptop or a desktop set to 200 % makes a 1080p screen 960 × 540 points, less than the
// window's usual minimum: the window still opens inside the screen's available area, title bar
// and Start button included, fresh or from a frame kept at another scale.
TEST_F(ControlWindowTest, TheWindowOpensInsideItsScreenAtAnyScale)
{
    struct Case {
        const char* name;
        int scale;
        std::optional<QRect> kept;
    };
    // At 200 % the screen is 960 x 540 points. The first kept frame, 1010 x 760, is too large in
    // both directions; the second is narrow enough at 940 but too high at 720, and its top at 900
    // lies below the screen altogether.
    const std::vector<Case> cases{
        {"100 %, fresh", 1, std::nullopt},
        {"200 %, fresh", 2, std::nullopt},
        {"200 %, kept from a session at 100 %", 2, QRect(600, 300, 1010, 760)},
        {"200 %, kept below the screen", 2, QRect(300, 900, 940, 720)},
    };
    useFolders({photoFolder(root.path(), "Album", 3)});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // 1920 x 1080 pixels.
        testing_support::ScopedOffscreenScreens screens(
            {{"Laptop", {0, 0, 1920 / test.scale, 1080 / test.scale}, double(test.scale)}});
        ASSERT_TRUE(screens.applied());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Confirms the made-up screen: 960 x 540 points times 2 is 1920 x 1080 pixels, with
        // nothing taken off for a panel.
        EXPECT_EQ(area.size() * QGuiApplication::primaryScreen()->devicePixelRatio(), QSize(1920, 1080));
        // A frame kept by an earlier case would otherwise be taken up and the fresh cases would
        // not be fresh.
        platform::KeyValueStore::standard().removeValue(ControlWindow::frameAutosaveName);
        // The frame is kept by a real window being placed and closed, so it is stored just as in
        // daily use; that window is then destroyed and the one under test is built from the store.
        if (test.kept) {
            makeWindow();
            window->setGeometry(*test.kept);
            window->close();
            window.reset();
        }
        makeWindow();
        model->rescan();
        tasks->finishAll();
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(window->frameGeometry())) << "frame " << window->frameGeometry().x() << ","
                                                            << window->frameGeometry().y() << " "
                                                            << window->frameGeometry().width() << "x"
                                                            << window->frameGeometry().height();
        // On the screen of 540 points the window may therefore be at most 516 high.
        EXPECT_GE(area.height() - window->height(), 24) << "no room for a window manager's title bar";
        EXPECT_TRUE(area.contains(globalRect(view().startButton())));
        // The button has to lie within the window as well as the screen, since a window squeezed
        // too small could leave it cut off at the edge.
        EXPECT_TRUE(window->geometry().contains(globalRect(view().startButton())));
        keepGrab(window->grab().toImage(), QStringLiteral("control-window-at-%1x").arg(test.scale));
        // Destroyed before the made-up screen goes out of scope at the end of the round, so no
        // window is carried from one screen to the next.
        window.reset();
    }
}

// Opened at its own size on a screen with room, the window shows every section without
// scrolling, also with the funeral home's logo in the header (chosen before or while it shows)
// and the update banner showing, and stays inside its screen.
TEST_F(ControlWindowTest, AtItsOwnSizeEverySectionShows)
{
    // When the logo arrives matters: one chosen before is there when the window picks its size,
    // one chosen while it is open makes the header grow afterwards.
    enum class Logo { none, before, whileOpen };
    struct Case {
        const char* name;
        Logo logo;
        bool banner;
    };
    const std::vector<Case> cases{{"plain", Logo::none, false},
                                  {"logo", Logo::before, false},
                                  {"logo chosen while it shows", Logo::whileOpen, false},
                                  {"banner", Logo::none, true},
                                  {"logo and banner", Logo::before, true},
                                  {"logo chosen while it shows and banner", Logo::whileOpen, true}};
    // The second desk is the tighter one, both narrower and 56 points lower than the first.
    const std::vector<testing_support::ScreenLayout> desks{{"Wide", {0, 0, 1920, 1080}}, {"Square", {0, 0, 1280, 1024}}};
    const auto folder = photoFolder(root.path(), "Album", 12);
    // Numbers the cases, so each has its own branding folder and logo file; a logo saved by one
    // case would otherwise turn up in the next.
    int made = 0;
    for (const auto& desk : desks) {
        testing_support::ScopedOffscreenScreens screens({desk});
        ASSERT_TRUE(screens.applied());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (const Case& test : cases) {
            SCOPED_TRACE(desk.name.toStdString() + ", " + test.name);
            // Without a kept frame the window opens at its own size, which is what is being
            // tested.
            platform::KeyValueStore::standard().removeValue(ControlWindow::frameAutosaveName);
            useFolders({folder});
            fileBranding = std::make_shared<JsonBrandingStore>(root.path() / std::to_string(++made) / JsonBrandingStore::fileName);
            // Set in the cases without a banner too: the banner then exists but stays hidden until
            // the update row reports a failure, and the check further down reads it in both
            // situations.
            withUpdateBanner = true;
            // Made apart from the window, since choosing a logo beforehand needs a model but no
            // window yet.
            makeModel();
            const auto chooseLogo = [&] {
                QImage logo(600, 200, QImage::Format_RGB32);
                logo.fill(QColor(180, 140, 60));
                const auto file = root.path() / (std::to_string(made) + ".png");
                ASSERT_TRUE(logo.save(QString::fromStdString(file.string())));
                chooser->answer = file;
                model->chooseLogo();
                auto branding = model->branding();
                branding.displayName = "Rowan & Sons";
                model->setBranding(branding);
            };
            if (test.logo == Logo::before)
                chooseLogo();
            makeWindow();
            // Noted before the scan, so that growth caused by the scan, the photos or the banner
            // shows up as a difference.
            const QSize opened = window->size();
            model->rescan();
            QCoreApplication::processEvents();
            // The scan is still pending here, so its row takes up space. The last section's bottom
            // edge must not lie below the visible part even then.
            EXPECT_GE(globalRect(*view().findChild<QScrollArea*>()->viewport()).bottom(),
                      globalRect(view().everyScreenSwitch()).bottom())
                << "the launch scan's row pushes nothing out of sight";
            tasks->finishAll();
            // The row keeps its place until its fade has ended, so it has to be gone before the
            // final layout is measured.
            endScanFade(view());
            if (test.logo == Logo::whileOpen)
                chooseLogo();
            if (test.banner)
                model->updateRow().failureStep("The update couldn't be checked.");
            // Two rounds, because a layout handled in the first can post further resizing that is
            // handled only in the second.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            // These make sure that the logo, the banner and the photos are in the state the case
            // names. Without them the fit below could pass merely because something was absent.
            ASSERT_EQ(view().headerLogo().isVisibleTo(window.get()), test.logo != Logo::none);
            ASSERT_EQ(view().bottomBanner()->isVisibleTo(window.get()), test.banner);
            ASSERT_TRUE(view().thumbnailStrip().isVisibleTo(window.get()));
            auto* scroll = view().findChild<QScrollArea*>();
            ASSERT_TRUE(scroll);
            // A scroll bar whose maximum is 0 has nowhere to go, so the whole content fits the
            // viewport.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the window is " << window->height() << " high";
            // What every launch brings fits the size it opened at: a window that resizes itself
            // then, with no window manager, can undo a move staff or a tool made a moment before.
            if (test.logo != Logo::whileOpen) {
                // A logo chosen while the window is open is left out, as it is something staff do
                // and not part of a launch; the window may grow for it.
                EXPECT_EQ(window->size(), opened) << "opened " << opened.height() << " high, now " << window->height();
            }
            const QRect shown = globalRect(*scroll->viewport());
            for (std::size_t index = 0; index < 3; ++index)
                EXPECT_TRUE(shown.contains(globalRect(view().presetCard(index).nameLabel()))) << index;
            EXPECT_TRUE(shown.contains(globalRect(view().everyScreenSwitch())));
            EXPECT_TRUE(window->geometry().contains(globalRect(view().startButton())));
            EXPECT_TRUE(area.contains(window->frameGeometry()))
                << window->frameGeometry().y() << " " << window->frameGeometry().height();
            keepGrab(window->grab().toImage(),
                     QStringLiteral("control-window-own-size-%1-%2").arg(desk.name, QString::fromLatin1(test.name)));
            // The window is destroyed before the model it shows, so it never refers to a model
            // that is gone. The next case makes both anew.
            window.reset();
            model.reset();
        }
    }
}

// A window made smaller by hand keeps the size staff gave it when the banner comes: its
// sections scroll instead.
TEST_F(ControlWindowTest, AWindowMadeSmallerByHandKeepsItsSize)
{
    testing_support::ScopedOffscreenScreens screens({{"Wide", {0, 0, 1920, 1080}}});
    ASSERT_TRUE(screens.applied());
    useFolders({photoFolder(root.path(), "Album", 12)});
    withUpdateBanner = true;
    makeModel();
    makeWindow();
    model->rescan();
    tasks->finishAll();
    endScanFade(view());
    QCoreApplication::processEvents();
    const QSize own = window->size();
    // Ten points above the smallest allowed height, so the resize is not raised to the minimum,
    // yet well short of what the sections need.
    const QSize byHand(own.width(), window->minimumSizeHint().height() + 10);
    // If the size by hand were not smaller than the window's own, keeping it would prove nothing.
    ASSERT_LT(byHand.height(), own.height());
    window->resize(byHand);
    QCoreApplication::processEvents();
    model->updateRow().failureStep("The update couldn't be checked.");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view().bottomBanner()->isVisibleTo(window.get()));
    // The banner has taken its room by now, so an unchanged size means that the sections gave way
    // and not the window.
    EXPECT_EQ(window->size(), byHand);
}

// Tabs through every control of `window` from its first, and checks that each shows it has the
// keyboard, in the shell's `accent`: the control grabbed with the focus differs from the same control
// grabbed without it. Gives the names of the controls reached, in order.
std::vector<std::string> tabThroughShowingFocus(QWidget& window, QColor accent)
{
    // Qt has a focus widget only in the active window, so the window is made active before the
    // first Tab.
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    QCoreApplication::processEvents();
    // Sends a full press and release to the control with the focus, or to the active window while
    // there is none, and lets the move take effect. With neither there is nobody to send to and it
    // does nothing.
    const auto tab = [] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!target)
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        QCoreApplication::processEvents();
    };
    // Prefers the accessible name, then a button's text, and falls back on the class name, so that
    // a failure message can say which control is meant.
    const auto nameOf = [](const QWidget& widget) {
        if (!widget.accessibleName().isEmpty())
            return widget.accessibleName().toStdString();
        if (const auto* button = qobject_cast<const QAbstractButton*>(&widget); button && !button->text().isEmpty())
            return button->text().toStdString();
        return std::string(widget.metaObject()->className());
    };
    std::vector<QWidget*> reached;
    std::vector<std::string> names;
    // Moves onto the first control before the loop starts; from then on the Tab inside the loop
    // does the stepping.
    tab();
    // The walk ends when it is back at the first control: reaching A, B, C, A gives the names A,
    // B, C. The limit of 60 steps ends a walk that circles without passing the first control
    // again.
    for (int step = 0; step < 60; ++step) {
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused) << "the keyboard went nowhere after " << names.size() << " controls";
        // The expectation above does not stop the function, so a missing focus widget has to end
        // the loop here before it is used.
        if (!focused || (!reached.empty() && focused == reached.front()))
            break;
        EXPECT_EQ(focused->window(), &window) << nameOf(*focused) << ": Tab left the window";
        reached.push_back(focused);
        names.push_back(nameOf(*focused));
        // The same control is grabbed before and after the focus leaves it, so the focus is what
        // differs between the two pictures. The Tab in between also brings the loop to its next
        // control.
        const QImage withFocus = focused->grab().toImage();
        tab();
        EXPECT_NE(QApplication::focusWidget(), focused) << names.back() << ": Tab does not move on";
        const QImage without = focused->grab().toImage();
        EXPECT_NE(withFocus, without) << names.back() << " shows no focus";
        // The ring is the accent's; on a control filled with the accent, the line of ground
        // inside the ring is what changes.
        const auto isAccent = [accent](QColor colour) {
            // Allows fewer than 12 levels of difference per channel, so pixels softened at the
            // ring's edge still count. For a channel at 100, values from 89 to 111 are accepted.
            return std::abs(colour.red() - accent.red()) < 12 && std::abs(colour.green() - accent.green()) < 12
                && std::abs(colour.blue() - accent.blue()) < 12;
        };
        bool accentRing = false;
        bool onAccent = false;
        // Pixels can be compared only between pictures of equal size. If the sizes differ the loop
        // does not run, both flags stay false and the check after it fails.
        for (int y = 0; y < withFocus.height() && withFocus.size() == without.size(); ++y) {
            for (int x = 0; x < withFocus.width(); ++x) {
                if (withFocus.pixel(x, y) == without.pixel(x, y))
                    continue;
                // Looks at changed pixels alone. Either the pixel has the accent while focused,
                // which is a ring drawn on the ground, or it had it without the focus, which is a
                // line cut into an accent filling.
                accentRing = accentRing || isAccent(withFocus.pixelColor(x, y));
                onAccent = onAccent || isAccent(without.pixelColor(x, y));
            }
        }
        EXPECT_TRUE(accentRing || onAccent) << names.back() << " shows its focus in another colour";
    }
    return names;
}

// Tab walks every control of the window and of its sheets; each shows that it has the keyboard.
TEST_F(ControlWindowTest, EveryControlTheKeyboardReachesShowsItsFocus)
{
    useFolders({photoFolder(root.path(), "Album", 3)});
    makeWindow();
    model->rescan();
    tasks->finishAll();
    exportToAnEmptyStick();
    // Opens the settings through their button and then turns to the wanted tab. If no sheet
    // appears it returns null, which the loop's assertion reports.
    const auto settingsAt = [&](SettingsSheet::Tab tab) -> QWidget* {
        view().settingsButton().click();
        QDialog* sheet = view().settingsSheet();
        if (sheet)
            sheet->findChild<SettingsSheet*>()->setTab(tab);
        return sheet;
    };
    // The widget is given by a function and not a pointer, since a sheet must not be opened before
    // its own case runs.
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        std::vector<const char*> expected;
    };
    // The lists name controls that must be among those reached; order and further controls are not
    // checked against them. The focus itself is checked on whatever Tab reaches, so a list of just
    // Done still covers the whole tab.
    const std::vector<Case> cases{
        {"the control window", [&]() -> QWidget* { return window.get(); },
         {"Change folder", "Add another", "Photo Wall", "Memory Table", "Classic", "Use every screen that's connected",
          "Settings…", "Export to a USB stick…", "Start"}},
        {"the settings' General tab", [&] { return settingsAt(SettingsSheet::Tab::general); },
         {"General", "Slideshow", "Your brand", "Open automatically when this computer signs in", "Done"}},
        {"the settings' Slideshow tab", [&] { return settingsAt(SettingsSheet::Tab::slideshow); }, {"Done"}},
        {"the settings' Your brand tab", [&] { return settingsAt(SettingsSheet::Tab::brand); }, {"Done"}},
        {"the export",
         [&]() -> QWidget* {
             view().exportButton().click();
             return view().exportSheet();
         },
         {"Cancel"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QWidget* shown = test.open();
        ASSERT_TRUE(shown);
        const std::vector<std::string> names = tabThroughShowingFocus(*shown, brand.accent);
        const auto has = [&names](const std::string& name) {
            // A name counts if it begins with the expected text, so a control whose name goes on
            // with more detail is still found.
            return std::any_of(names.begin(), names.end(), [&name](const std::string& each) { return each.find(name) == 0; });
        };
        for (const char* expected : test.expected)
            EXPECT_TRUE(has(expected)) << expected << " is not reached by Tab";
        // Closes a sheet so that the next case can open its own. The control window is no dialog,
        // so the cast gives null and it stays open.
        if (auto* sheet = qobject_cast<QDialog*>(shown))
            sheet->reject();
    }
}

// The logo beside the name only decorates it: a screen reader is not offered an unnamed image.
// The photos of the strip are named, as is every slider of the settings.
TEST_F(ControlWindowTest, ScreenReadersHearNamesAndNoDecoration)
{
    // Chosen before makeWindow() and kept in the test's own folder, so the logo saved here stays
    // within this test.
    fileBranding = std::make_shared<JsonBrandingStore>(root.path() / "branding" / JsonBrandingStore::fileName);
    useFolders({photoFolder(root.path(), "Album", 3)});
    makeWindow();
    QImage logo(400, 100, QImage::Format_RGB32);
    logo.fill(Qt::darkRed);
    const auto file = root.path() / "logo.png";
    ASSERT_TRUE(logo.save(QString::fromStdString(file.string())));
    chooser->answer = file;
    model->chooseLogo();
    model->rescan();
    tasks->finishAll();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view().headerLogo().isVisibleTo(window.get()));

    // The query takes a pointer to a non-const object, while the view hands out a const label; the
    // label is only asked and not changed.
    QAccessibleInterface* logoShown = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(&view().headerLogo()));
    ASSERT_TRUE(logoShown);
    EXPECT_TRUE(logoShown->state().invisible) << "hidden from screen readers";
    // By default Qt reports a label that holds a pixmap as a graphic, so another role shows that
    // this one is treated differently.
    EXPECT_NE(logoShown->role(), QAccessible::Graphic);

    // Only the strip's direct children are taken, since a photo's inner widgets would upset the
    // numbering. The names are expected to follow the order of the children, starting at 1.
    const auto strip = view().thumbnailStrip().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    int photos = 0;
    for (QWidget* photo : strip) {
        // Labels in the strip are not photos and are passed over without being counted.
        if (qobject_cast<QLabel*>(photo))
            continue;
        ++photos;
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(photo);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Photo %1").arg(photos));
    }
    // Guards the loop above: had it found no photos, none of its checks would have run.
    EXPECT_EQ(photos, 3);

    view().settingsButton().click();
    QDialog* sheet = view().settingsSheet();
    ASSERT_TRUE(sheet);
    // The search goes through the whole sheet and finds hidden widgets too, so sliders on tabs
    // that are not showing are included without turning to them.
    const auto sliders = sheet->findChildren<QSlider*>();
    // At least three must be found, or the loop over the names could pass with nothing to look at.
    EXPECT_GE(sliders.size(), 3);
    for (QSlider* slider : sliders) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(slider);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->text(QAccessible::Name).isEmpty()) << "a slider without a name";
    }
    sheet->reject();
}

} // namespace
