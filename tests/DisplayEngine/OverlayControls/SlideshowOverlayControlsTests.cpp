/*
 * Drives the overlay bar of a slideshow view through its buttons and menus, and checks what
 * reaches the model, the settings stores, the routing and the analytics sink. A typical path is a
 * click or menu trigger, a recorded routing call or stored setting, then a changed symbol, caption
 * or menu on the bar. Time is simulated, so hiding, fading and hovering move only when a test
 * advances the clock. Captions, buttons and menus are mostly looked up again after a change, since
 * the set of controls depends on display mode, scope and settings.
 */
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/Views/CollageWallView.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/OverlayControls/SlideshowControlButton.h"
#include "DisplayEngine/OverlayControls/SlideshowOverlayControls.h"
#include "DisplayEngine/Screen/ScreenFixture.h"
#include "DisplayEngine/Screen/ScreenSymbols.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"
#include "support/TestItemIds.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

using testing_support::freshItemId;
using testing_support::newItem;

using namespace engine;
using namespace screen_testing;

namespace {

// Gives every test real overlay controls and the same starting settings. The constructor runs
// before each test, so it undoes what an earlier one stored.
class OverlayControlsTest : public ScreenTest {
protected:
    OverlayControlsTest()
    {
        controlsFactory = SlideshowOverlayControls::factory();
        testing_support::ProcessSlots::setAnalytics(sink);
        // A running, unreversed, vertical flow is the baseline that the scroll and layout tests
        // start from; they change pause, orientation and weighting themselves.
        auto& store = collageSettings;
        store.setFlowInfiniteScroll(true);
        store.setFlowScrollPaused(false);
        store.setFlowScrollReversed(false);
        store.setFlowOrientation(FlowOrientation::vertical);
        store.setFlowWeightMode(FlowWeightMode::proportional);
        // The filter lives in the standard key-value store, which the filter test leaves at sepia,
        // so it is put back here.
        storeImageFilter(ImageFilter::none, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
        // The input monitor is shared by the process; without a reset, a pointer move from an
        // earlier test could count as a recent one.
        testing_support::processInputMonitor().reset();
    }

    SlideshowViewModel& twoPhotos(SlideshowSettings settings = {})
    {
        // Simulated time is advanced freely, and automatic steps would change the picture
        // meanwhile. The other settings passed in are kept.
        settings.autoAdvance = false;
        return startSlideshow({newItem(solidPhoto("a.png", Qt::darkGray)), newItem(solidPhoto("b.png", Qt::gray))},
                              settings);
    }

    // The controls the view was given, which this fixture has this library make.
    static SlideshowOverlayControls* overlay(const SlideshowView& view)
    {
        // Null stays null through the cast, so callers can check for a view without a bar.
        return static_cast<SlideshowOverlayControls*>(view.controls());
    }

    static QStringList texts(QMenu* menu)
    {
        QStringList result;
        for (QAction* action : menu->actions()) {
            // Separators and untitled entries are left out, so the expected lists name only what a
            // user can read.
            if (!action->isSeparator() && !action->text().isEmpty())
                result << action->text();
        }
        return result;
    }

    // Matches the exact text and returns null when there is none. Most callers trigger the result
    // directly, so a renamed entry stops the test at that point.
    static QAction* item(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    std::shared_ptr<PropertyRecordingSink> sink = std::make_shared<PropertyRecordingSink>();
};

TEST_F(OverlayControlsTest, EveryControlShowsTheSymbolOfItsState)
{
    auto& model = twoPhotos();
    auto& view = showView(model);
    auto* controls = overlay(view);
    ASSERT_NE(controls, nullptr);
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* control;
        const char* symbol;
    };
    // The cases run in order on one model and each sets its own state, so the paired ones, such as
    // playing and paused, check both directions of a change.
    const std::vector<Case> cases{
        {"playing", [&] { model.setPaused(false); }, "PlayPause", "pause.circle.fill"},
        {"paused", [&] { model.setPaused(true); }, "PlayPause", "play.circle.fill"},
        {"in order", [&] { model.setSortMode(SortMode::sequential); }, "Order", "arrow.up.arrow.down.circle"},
        {"shuffled", [&] { model.setSortMode(SortMode::random); }, "Order", "shuffle.circle"},
        {"fill", [&] { auto s = model.settings(); s.imageScaling = ImageScalingMode::fillScreen; model.setSettings(s); },
         "Scaling", "rectangle.arrowtriangle.2.outward"},
        {"actual size", [&] { auto s = model.settings(); s.imageScaling = ImageScalingMode::actualSize; model.setSettings(s); },
         "Scaling", "1.magnifyingglass"},
        {"windowed", [&] { model.setFullScreen(false); }, "FullScreen", "arrow.up.left.and.arrow.down.right"},
        {"full screen", [&] { model.setFullScreen(true); }, "FullScreen", "arrow.down.right.and.arrow.up.left"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.change();
        EXPECT_EQ(controls->symbol(test.control), test.symbol);
        // Looked up after the change, so a button replaced by a rebuild is not read through an old
        // pointer.
        auto* button = dynamic_cast<SlideshowControlButton*>(controls->button(test.control));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->systemName(), test.symbol);
    }
    // For these controls only the existence of a drawable symbol is required, whichever one the
    // current state picks.
    for (const char* name : {"Previous", "Next", "IntervalDown", "IntervalUp", "ZoomOut", "ZoomIn", "ResetZoom", "Help",
                             "Close", "Transition", "Filter", "Layout"})
        EXPECT_TRUE(ScreenSymbols::exists(controls->symbol(name))) << name << " " << controls->symbol(name).toStdString();

    // The symbol is drawn: white, dimmed while the button is disabled.
    auto* reset = controls->button("ResetZoom");
    EXPECT_FALSE(reset->isEnabled());
    QImage dimmed(reset->size(), QImage::Format_ARGB32_Premultiplied);
    dimmed.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so the alpha measured below comes from
    // what the button itself paints.
    reset->render(&dimmed, QPoint(), QRegion(), QWidget::DrawChildren);
    int brightest = 0;
    for (int y = 0; y < dimmed.height(); ++y)
        for (int x = 0; x < dimmed.width(); ++x)
            brightest = std::max(brightest, qAlpha(dimmed.pixel(x, y)));
    // White at 0.3 opacity has an alpha near 0.3 * 255 = 76; the limits leave room for smoothed
    // edges.
    EXPECT_GT(brightest, 40);
    EXPECT_LT(brightest, 110) << "white at opacity 0.3";
}

TEST_F(OverlayControlsTest, AClickOnTheBarBetweenControlsKeepsItUpAndStepsNothing)
{
    auto& model = twoPhotos();
    auto& view = showView(model);
    QWidget* bar = overlay(view)->bar();
    const QPointF edge(bar->width() - 3, bar->height() / 2.0);
    // The point must lie beyond the nextZone share of the view's width; otherwise the empty call
    // list below would say nothing about the bar holding the click back.
    ASSERT_GT(bar->mapTo(&view, edge.toPoint()).x(), SlideshowView::nextZone * view.width());
    // Stops half a second before the controls would hide. The click must restart that delay,
    // because the further second below runs past the first deadline.
    time.advance(model.settings().controlHideDelay - 0.5);
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // On release the button is no longer held, so the set of pressed buttons is empty while
        // the button that caused the event is still the left one.
        QMouseEvent click(type, edge, bar->mapToGlobal(edge), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &click);
    }
    EXPECT_TRUE(routing.calls.empty());
    time.advance(1.0);
    EXPECT_TRUE(model.showControls());
}

TEST_F(OverlayControlsTest, HoverGrowsTheButtonAndKeepsTheControlsUp)
{
    auto& model = twoPhotos();
    auto& view = showView(model);
    auto* next = dynamic_cast<SlideshowControlButton*>(overlay(view)->button("Next"));
    ASSERT_NE(next, nullptr);
    // Entering half a second before the deadline makes the later check meaningful: the hover
    // animation plus one second runs well past the original hide time.
    time.advance(model.settings().controlHideDelay - 0.5);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(next, &enter);
    // The scale is animated, so it reaches its full value only after hoverSeconds have passed.
    // Leaving takes equally long to bring it back to 1.0.
    time.advance(SlideshowControlButton::hoverSeconds);
    EXPECT_DOUBLE_EQ(next->currentScale(), SlideshowControlButton::hoverScale);
    time.advance(1.0);
    EXPECT_TRUE(model.showControls()) << "entering restarted the hide timer";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(next, &leave);
    time.advance(SlideshowControlButton::hoverSeconds);
    EXPECT_DOUBLE_EQ(next->currentScale(), 1.0);
}

TEST_F(OverlayControlsTest, TheScopeGroupShowsTheCurrentScopeInItsColour)
{
    auto& first = twoPhotos();
    // The scope group needs a second slideshow; with a single one its buttons are not made.
    auto& second = twoPhotos();
    routing.scope = ControlScope::all;
    auto& view = showView(first);
    showView(second);
    auto* controls = overlay(view);
    EXPECT_EQ(controls->caption("Scope"), "Linked");
    const QImage sync = controls->button("Sync")->grab().toImage();
    // Pixel (3, 3) is near the corner, away from the symbol, so it samples the button's fill. The
    // active scope is filled with its colour, and the inactive one must not show its own.
    EXPECT_EQ(QColor(sync.pixel(3, 3)), SlideshowOverlayControls::scopeColour(ControlScope::all));
    const QImage independent = controls->button("Independent")->grab().toImage();
    EXPECT_NE(QColor(independent.pixel(3, 3)), SlideshowOverlayControls::scopeColour(ControlScope::focusedOnly));
    EXPECT_EQ(controls->button("Mirror")->toolTip(), "Mirror: All slideshows show the exact same image");

    controls->button("Mirror")->click();
    EXPECT_EQ(routing.scope, ControlScope::mirrored);
    // The click has already changed the routed scope; the caption is checked once the routing has
    // announced it.
    routing.announce();
    EXPECT_EQ(overlay(view)->caption("Scope"), "Mirror");
    EXPECT_TRUE(first.showControls());
}

TEST_F(OverlayControlsTest, TransitionAndFilterMenusCallTheManagerAndReport)
{
    auto& model = twoPhotos();
    auto& view = showView(model);
    auto* controls = overlay(view);
    QMenu* transitions = controls->menu("Transition");
    ASSERT_NE(transitions, nullptr);
    EXPECT_EQ(texts(transitions), (QStringList{"None", "Cross-fade", "Ken Burns", "Slide", "Zoom", "Flip", "Random"}));
    // Picking a style goes to the routing and leaves exactly one analytics event, whose "surface"
    // value names the overlay as the place of the choice.
    item(transitions, "Flip")->trigger();
    EXPECT_EQ(routing.transitionStyles, std::vector<TransitionStyle>{TransitionStyle::flip});
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0],
              (nlohmann::json{{"action", "set_transition_style"}, {"style", "flip"}, {"surface", "slideshow_overlay"}}));

    EXPECT_EQ(controls->caption("Filter"), "None");
    QMenu* filters = overlay(view)->menu("Filter");
    EXPECT_EQ(texts(filters), (QStringList{"None", "Black & White", "Sepia", "Vintage"}));
    item(filters, "Sepia")->trigger();
    // A filter choice does three things: it is stored, announced through the routing and reported
    // to the sink.
    EXPECT_EQ(storedImageFilter(platform::KeyValueStore::standard()), ImageFilter::sepia);
    EXPECT_EQ(routing.announcedFilters, std::vector<ImageFilter>{ImageFilter::sepia});
    EXPECT_EQ(sink->events.back(),
              (nlohmann::json{{"action", "set_image_filter"}, {"filter", "sepia"}, {"surface", "slideshow_overlay"}}));
    // The caption is expected to show the stored filter once the bar is built again.
    overlay(view)->rebuild();
    EXPECT_EQ(overlay(view)->caption("Filter"), "Sepia");
}

TEST_F(OverlayControlsTest, LayoutMenuSwitchesModesAndStoresTheFlowWeighting)
{
    auto& store = collageSettings;
    // Starts from the other weighting than the fixture's, so that a change to proportional by the
    // menu can be seen.
    store.setFlowWeightMode(FlowWeightMode::weighted);
    auto& model = twoPhotos();
    auto& view = showView(model);
    EXPECT_EQ(overlay(view)->caption("Layout"), "Standard");
    QMenu* layouts = overlay(view)->menu("Layout");
    EXPECT_EQ(texts(layouts), (QStringList{"Standard", "Collage: Flow", "Collage: Scatter"}));
    item(layouts, "Collage: Flow")->trigger();
    EXPECT_EQ(store.flowWeightMode(), FlowWeightMode::proportional);
    item(layouts, "Standard")->trigger();
    // Each choice sends a pair: whether collage is on, and the layout. Standard sends false along
    // with the layout the model already has, so leaving the collage does not pick another one.
    EXPECT_EQ(routing.displayModes,
              (std::vector<std::pair<bool, CollageLayout>>{{true, CollageLayout::flow}, {false, model.collageLayout()}}));

    // The model is set directly, so the captions below do not depend on the routing carrying out
    // the requests above.
    model.setCollageLayout(CollageLayout::scatter);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    settle();
    EXPECT_EQ(overlay(view)->caption("Layout"), "Scatter");
    EXPECT_EQ(overlay(view)->symbol("Layout"), "square.grid.2x2.fill");
    EXPECT_EQ(overlay(view)->menu("Scroll"), nullptr) << "a scatter wall does not scroll";
}

TEST_F(OverlayControlsTest, TheScrollMenuFollowsTheWallsOrientationAndTheStore)
{
    auto& store = collageSettings;
    auto& model = twoPhotos();
    model.setCollageLayout(CollageLayout::flow);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    auto& view = showView(model);
    auto* controls = overlay(view);
    EXPECT_EQ(controls->symbol("Scroll"), "arrow.down.circle");
    EXPECT_EQ(controls->caption("ColumnCount"), "Columns");
    QMenu* scroll = controls->menu("Scroll");
    ASSERT_NE(scroll, nullptr);
    // Only the first five entries are compared in order; the pointer pause presets further down
    // are looked for by text.
    EXPECT_EQ(texts(scroll).mid(0, 5),
              (QStringList{"Pause scrolling", "Reverse Direction", "Scroll Up", "Scroll Down", "Bidirectional"}));
    EXPECT_TRUE(texts(scroll).contains("Brief (0.5s)"));
    item(scroll, "Pause scrolling")->trigger();
    EXPECT_TRUE(store.flowScrollPaused());
    EXPECT_EQ(overlay(view)->symbol("Scroll"), "pause.circle");
    EXPECT_TRUE(texts(overlay(view)->menu("Scroll")).contains("Resume scrolling"));

    // Scrolling is resumed first because a paused wall shows the pause symbol in place of the
    // direction arrow.
    store.setFlowScrollPaused(false);
    item(overlay(view)->menu("Scroll"), "Horizontal")->trigger();
    EXPECT_EQ(store.flowOrientation(), FlowOrientation::horizontal);
    EXPECT_EQ(overlay(view)->symbol("Scroll"), "arrow.left.circle");
    // Turning the flow sideways also renames the count control, since the pictures then run in
    // rows.
    EXPECT_EQ(overlay(view)->caption("ColumnCount"), "Rows");
    EXPECT_TRUE(texts(overlay(view)->menu("Scroll")).contains("Scroll Right"));

    struct Label {
        const char* label;
        double seconds;
        const char* text;
    };
    // Zero seconds gets no suffix, and whole numbers are written without decimals: 2 gives "(2s)"
    // while 0.5 gives "(0.5s)".
    for (const auto& test : {Label{"Never", 0, "Never"}, Label{"Brief", 0.5, "Brief (0.5s)"},
                             Label{"Standard", 2, "Standard (2s)"}, Label{"Long", 5, "Long (5s)"}})
        EXPECT_EQ(SlideshowOverlayControls::pointerPauseLabel(test.label, test.seconds), test.text);
}

TEST_F(OverlayControlsTest, TheNewControlOpensOneMoreSlideshowFromTheRightSource)
{
    SlideshowSettings unlimited;
    // With the limit on, one slideshow on a single screen would already use up the allowance and
    // the button would be missing.
    unlimited.limitSlideshowsToMonitorCount = false;
    auto& model = twoPhotos(unlimited);
    auto& view = showView(model);
    auto* plain = overlay(view)->button("New");
    ASSERT_NE(plain, nullptr);
    // Without a subfolder selection there is only one possible source, so the control is a plain
    // button with no menu.
    EXPECT_EQ(overlay(view)->menu("New"), nullptr);
    plain->click();
    ASSERT_EQ(routing.started.size(), 1u);
    EXPECT_EQ(routing.started[0].images.size(), 2u);
    EXPECT_FALSE(routing.started[0].tag.has_value());
    EXPECT_FALSE(routing.started[0].isFolderSubselection);

    SlideshowViewModel::StartRequest subset;
    subset.images = {newItem(solidPhoto("c.png", Qt::gray))};
    subset.isFolderSubselection = true;
    // One image is shown out of a main folder of two, so the image count alone tells which source
    // a new slideshow was given.
    subset.originalMainFolder = {newItem(solidPhoto("d.png", Qt::gray)), newItem(solidPhoto("e.png", Qt::gray))};
    model.loadAndStart(subset);
    settle();
    QMenu* menu = overlay(view)->menu("New");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu), (QStringList{"Same Folder", "All Selected"}));
    EXPECT_TRUE(item(menu, "All Selected")->isEnabled());
    item(menu, "All Selected")->trigger();
    ASSERT_EQ(routing.started.size(), 2u);
    EXPECT_EQ(routing.started[1].images.size(), 2u) << "the main folder, the selection being empty";
    EXPECT_FALSE(routing.started[1].isFolderSubselection);
    item(menu, "Same Folder")->trigger();
    ASSERT_EQ(routing.started.size(), 3u);
    // The same folder is passed on as a subselection together with its main folder, so the new
    // slideshow can go back to it as well.
    EXPECT_TRUE(routing.started[2].isFolderSubselection);
    EXPECT_EQ(routing.started[2].originalMainFolder.size(), 2u);
    EXPECT_NE(overlay(view)->button("Return"), nullptr);

    // As many slideshows as screens: no more while the setting limits them.
    auto limited = model.settings();
    limited.limitSlideshowsToMonitorCount = true;
    model.setSettings(limited);
    // Makes the number of slideshows equal the number of screens, whatever machine runs this;
    // reaching the limit is enough to remove the button.
    routing.slideshows.resize(static_cast<std::size_t>(QGuiApplication::screens().size()));
    overlay(view)->rebuild();
    EXPECT_EQ(overlay(view)->button("New"), nullptr);
}

TEST_F(OverlayControlsTest, PointerMovesOverACollageWallReachTheWallAsGenuineAndHoldIt)
{
    // Brief holds the scroll for 0.5 s, which is why advancing 0.6 s further down is enough to
    // release it.
    collageSettings.setPointerPausePreset("Brief");
    std::vector<ImageItem> items;
    for (int index = 0; index < 12; ++index)
        items.emplace_back(freshItemId(),
                           solidPhoto("w" + std::to_string(index) + ".png", QColor::fromHsv(index * 30, 200, 200)));
    auto settings = settingsWith(TransitionStyle::none);
    auto& model = startSlideshow(items, settings);
    model.setCollageLayout(CollageLayout::flow);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    auto& view = showView(model);
    auto* wall = dynamic_cast<CollageWallView*>(view.collageHost());
    ASSERT_NE(wall, nullptr);
    // The hold can be seen only on a wall that was moving, so the scroll checks below are skipped
    // for one that stood still.
    const bool scrolledBefore = wall->wall().isScrolling();

    // The tile under the pointer takes the movement; the view still sees it.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 300), QPointF(300, 300), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(wall, &move);
    // The move is looked up with the test's own clock; sent an instant ago in simulated time, it
    // falls within the 0.2 window.
    EXPECT_TRUE(testing_support::processInputMonitor().hadGenuineMouseMove(0.2, time.monotonicClock().now()));
    ASSERT_TRUE(view.collageInteractionAt().has_value());
    EXPECT_TRUE(model.showControls());
    if (scrolledBefore) {
        EXPECT_FALSE(wall->wall().isScrolling()) << "the pointer holds the scroll";
        time.advance(0.6);
        EXPECT_TRUE(wall->wall().isScrolling());
    }
}

TEST_F(OverlayControlsTest, TheControlBarRoutesThroughTheManagerAndStaysUp)
{
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::black)), newItem(solidPhoto("b.png", Qt::black))},
                                 settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    ASSERT_NE(view.controls(), nullptr);
    EXPECT_TRUE(overlay(view)->isVisible());
    auto* next = overlay(view)->button("Next");
    ASSERT_NE(next, nullptr);
    next->click();
    // The click is recorded as one command addressed to this slideshow by its id, so the step goes
    // through the routing.
    EXPECT_EQ(routing.calls, (std::vector<RecordingRouting::Call>{{Command::nextImage, model.id()}}));
    EXPECT_TRUE(model.showControls());
    EXPECT_EQ(overlay(view)->button("Independent"), nullptr) << "no scope group with one slideshow";
    EXPECT_FALSE(overlay(view)->button("ResetZoom")->isEnabled()) << "at 1.0";

    model.setDisplayMode(SlideshowDisplayMode::collage);
    // A collage has no previous picture to step to, but it can still be paused.
    EXPECT_EQ(overlay(view)->button("Previous"), nullptr);
    EXPECT_NE(overlay(view)->button("PlayPause"), nullptr);

    // The controls fade out over a quarter of a second and let the pointer through at once.
    time.advance(model.settings().controlHideDelay + 0.001);
    EXPECT_FALSE(model.showControls());
    EXPECT_TRUE(overlay(view)->testAttribute(Qt::WA_TransparentForMouseEvents));
    time.advance(SlideshowOverlayControls::fadeSeconds / 2);
    EXPECT_NEAR(overlay(view)->presence(), 0.5, 0.05);
    EXPECT_TRUE(overlay(view)->isVisible());
    // Half a fade has already run, so a whole one more ends well past its finish, when the bar is
    // hidden and not merely clear.
    time.advance(SlideshowOverlayControls::fadeSeconds);
    EXPECT_FALSE(overlay(view)->isVisible());

    model.revealControls();
    // A quarter of the way in, the presence must be between 0 and 0.5: the bar fades in from
    // nothing instead of jumping to full.
    time.advance(SlideshowOverlayControls::fadeSeconds / 4);
    EXPECT_GT(overlay(view)->presence(), 0.0);
    EXPECT_LT(overlay(view)->presence(), 0.5);
    // The pointer is accepted again as soon as the bar starts to return, not when the fade ends.
    EXPECT_FALSE(overlay(view)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(OverlayControlsTest, KioskModeHasNoControlBar)
{
    // Set before the view is shown, so that no bar is made for it at all, rather than one that is
    // hidden.
    host->kiosk = true;
    auto& view = showView(startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none)));
    EXPECT_EQ(view.controls(), nullptr);
}

} // namespace
