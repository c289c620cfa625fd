/*
 * Checks what a viewer does with the slideshow view model apart from transitions: zooming, showing
 * and hiding the controls, full screen, scaling, file names, video preview settings and reading
 * pictures. Tests set values through the view model, step the clock by hand where a delay matters,
 * and read the result back from the view model, the stored settings or the requests the host has
 * collected. The host's kiosk flag decides whether the controls may appear, so it is set before
 * the view model is made.
 */
#include "PlaybackFixture.h"

#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "support/MediaFixtures.h"
#include "support/TestItemIds.h"

#include <QColor>
#include <QImage>

using testing_support::newItem;

using engine::ImageScalingMode;
using engine::SlideshowViewModel;
using playback_testing::PlaybackTest;

namespace {

class Viewer : public PlaybackTest {
protected:
    // Changes a copy of the settings and sets it back whole, so the other settings keep their
    // values between the cases.
    void setPreventZoomOutPast1x(SlideshowViewModel& viewModel, bool prevent)
    {
        auto settings = viewModel.settings();
        settings.preventZoomOutPast1x = prevent;
        viewModel.setSettings(settings);
    }
};

TEST_F(Viewer, ZoomStepsAndBounds)
{
    struct Case {
        double start;
        bool zoomIn;
        bool preventPast1x;
        double expected;
    };
    // A step in multiplies by 1.25 and a step out by 0.8, and the result is then held within the
    // limits. So 4.5 becomes 5.625 and is cut to 5.0, and 0.3 becomes 0.24 and is raised to 0.25.
    // The lower limit is 1.0 when zooming out past 1x is prevented and 0.25 otherwise.
    const Case cases[] = {
        {1.0, true, true, 1.25},   {4.5, true, true, 5.0},     {5.0, true, true, 5.0},
        {1.0, false, true, 1.0},   {1.0, false, false, 0.8},   {0.8, false, false, 0.64},
        {0.3, false, false, 0.25}, {0.25, false, false, 0.25}, {2.0, false, true, 1.6},
    };
    auto viewModel = makeViewModel();
    for (const auto& c : cases) {
        setPreventZoomOutPast1x(*viewModel, c.preventPast1x);
        viewModel->setZoomLevel(c.start);
        c.zoomIn ? viewModel->zoomIn() : viewModel->zoomOut();
        EXPECT_DOUBLE_EQ(viewModel->zoomLevel(), c.expected) << c.start << (c.zoomIn ? " in" : " out");
    }
    viewModel->setZoomLevel(1.0);
    // Seven steps from 1.0 give 1.25 to the seventh power, about 4.768. The eighth would give
    // about 5.96, so it stops at the upper limit.
    for (int step = 0; step < 7; ++step)
        viewModel->zoomIn();
    EXPECT_NEAR(viewModel->zoomLevel(), 4.768, 1e-3);
    viewModel->zoomIn();
    EXPECT_EQ(viewModel->zoomLevel(), 5.0);

    viewModel->setZoomOffset(QSizeF(30, 40));
    // The level is already at its limit, and a further step leaves the offset alone. resetZoom()
    // is what brings both the level and the offset back.
    viewModel->zoomIn();
    EXPECT_EQ(viewModel->zoomOffset(), QSizeF(30, 40));
    viewModel->resetZoom();
    EXPECT_EQ(viewModel->zoomLevel(), 1.0);
    EXPECT_EQ(viewModel->zoomOffset(), QSizeF(0, 0));
}

TEST_F(Viewer, SmartZoomStaysWithinTheZoomLimits)
{
    struct Case {
        double stored;
        bool preventPast1x;
        double expected;
    };
    // The stored level goes through the same limits as the zoom steps: 40 is cut to 5.0, and 0.1
    // is raised to 1.0 or 0.25 depending on the setting. A NaN can't be put in order by comparing,
    // so it needs a case of its own and gives 2.0.
    const Case cases[] = {{2.0, true, 2.0}, {40, true, 5.0}, {0.1, true, 1.0}, {0.1, false, 0.25}, {std::nan(""), true, 2.0}};
    auto viewModel = makeViewModel();
    for (const auto& c : cases) {
        auto settings = viewModel->settings();
        settings.smartZoomLevel = c.stored;
        settings.preventZoomOutPast1x = c.preventPast1x;
        viewModel->setSettings(settings);
        EXPECT_EQ(viewModel->smartZoomLevel(), c.expected) << c.stored;
    }
}

TEST_F(Viewer, ZoomRevealsTheControlsAndHidesThemAfterTheDelay)
{
    auto viewModel = makeViewModel();
    auto settings = viewModel->settings();
    settings.controlHideDelay = 3;
    viewModel->setSettings(settings);
    viewModel->zoomIn();
    EXPECT_TRUE(viewModel->showControls());
    time.advance(2);
    viewModel->zoomOut(); // a reveal in between starts the delay again
    // Four seconds after the first reveal, its 3 s delay would have run out, but the second reveal
    // at 2 s moved the end to 5 s. The next step of one second reaches it.
    time.advance(2);
    EXPECT_TRUE(viewModel->showControls());
    time.advance(1);
    EXPECT_FALSE(viewModel->showControls());

    settings.controlHideDelay = -4;
    viewModel->setSettings(settings);
    viewModel->revealControls();
    // Runs what is due without moving the clock, so the controls can be hidden here only if the
    // negative delay counted as no delay.
    time.scheduler().runDue();
    EXPECT_FALSE(viewModel->showControls()) << "a negative delay hides at once";
    // With the controls hidden there is nothing to hide later, so no timer is started.
    viewModel->restartControlHideTimerIfVisible();
    EXPECT_FALSE(viewModel->hasControlHideTimer());
}

TEST_F(Viewer, InKioskModeTheControlsNeverShow)
{
    host->kiosk = true;
    auto viewModel = makeViewModel();
    viewModel->zoomIn();
    EXPECT_FALSE(viewModel->showControls());
    EXPECT_FALSE(viewModel->hasControlHideTimer());
    // The zoom itself still works in kiosk mode; it is just the reveal that is held back.
    EXPECT_EQ(viewModel->zoomLevel(), 1.25);
}

TEST_F(Viewer, FullScreenToggleFlipsTheFlagAndAsksTheWindows)
{
    int posts = 0;
    // The handler counts into a local by reference, so the observation is held in the test for as
    // long as the count is in use.
    auto observation =
        platform::NotificationCenter::shared().observe("ToggleFullScreen", [&](const nlohmann::json&) { ++posts; });
    host->kiosk = true;
    auto viewModel = makeViewModel();
    viewModel->toggleFullScreen();
    EXPECT_TRUE(viewModel->isFullScreen());
    viewModel->toggleFullScreen();
    EXPECT_FALSE(viewModel->isFullScreen());
    EXPECT_FALSE(viewModel->showControls());
    // One notice for each toggle, on the way in and on the way out, so whoever listens has to take
    // it as a request to toggle and not as a new state.
    EXPECT_EQ(posts, 2);

    host->kiosk = false;
    // Outside kiosk mode the controls follow the toggle: going to full screen starts the hide
    // timer, and leaving shows them and stops it, so they stay in a window.
    auto windowed = makeViewModel();
    windowed->toggleFullScreen();
    EXPECT_TRUE(windowed->hasControlHideTimer());
    windowed->toggleFullScreen();
    EXPECT_TRUE(windowed->showControls());
    EXPECT_FALSE(windowed->hasControlHideTimer());
}

TEST_F(Viewer, ScalingCyclesAndIsSavedEachTime)
{
    auto viewModel = makeViewModel();
    // The third step comes back to fitToScreen, which closes the circle. Reading the store after
    // each step shows that the change is saved at once.
    const ImageScalingMode expected[] = {ImageScalingMode::fillScreen, ImageScalingMode::actualSize,
                                         ImageScalingMode::fitToScreen};
    for (auto mode : expected) {
        viewModel->cycleImageScaling();
        EXPECT_EQ(viewModel->settings().imageScaling, mode);
        EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).imageScaling, mode);
    }
    // With transient settings the cycle goes on in the view model, but the store must keep the
    // fitToScreen it was last given.
    viewModel->setUseTransientSettings(true);
    viewModel->cycleImageScaling();
    EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).imageScaling, ImageScalingMode::fitToScreen);
}

TEST_F(Viewer, DisplayNames)
{
    auto viewModel = makeViewModel();
    // A local item is named after its file. A cloud item goes by the name it came with until the
    // host has supplied the real one.
    EXPECT_EQ(viewModel->displayName(newItem("/photos/Summer 1998.JPG")), "Summer 1998.JPG");

    engine::CloudSource source;
    source.imageId = "cloud-7";
    engine::ImageItem cloud = newItem("/cache/x", "Albums/beach.jpg", 0, false, engine::AnimationType::none, source);
    EXPECT_EQ(viewModel->displayName(cloud), "Albums/beach.jpg");

    viewModel->loadAndStart(requestFor({cloud}));
    EXPECT_TRUE(host->filenameRequests.empty()) << "the first photo is shown without asking";
    // The run has a single item, so this comes back to the same photo, and the shown name has to
    // be looked up for it.
    viewModel->next(engine::Advance::manual);
    ASSERT_EQ(host->filenameRequests.size(), 1u);
    EXPECT_EQ(host->filenameRequests[0].first, "cloud-7");
    // The host merely collects the requests, so the test decides when the answer arrives. Each
    // entry holds the image's id and the callback that takes the name.
    host->filenameRequests[0].second(std::string("IMG_0042.HEIC"));
    EXPECT_EQ(viewModel->currentImageRealFilename(), "IMG_0042.HEIC");
    EXPECT_EQ(viewModel->displayName(cloud), "IMG_0042.HEIC");
    viewModel->next(engine::Advance::manual);
    EXPECT_EQ(host->filenameRequests.size(), 1u) << "a known name is not asked again";
}

TEST_F(Viewer, ALateFilenameAnswerForAGoneViewModelIsDropped)
{
    engine::CloudSource source;
    source.imageId = "cloud-9";
    engine::ImageItem cloud = newItem("/cache/y", "y.jpg", 0, false, engine::AnimationType::none, source);
    auto viewModel = makeViewModel();
    viewModel->resolveRealFilename(cloud);
    ASSERT_EQ(host->filenameRequests.size(), 1u);
    viewModel.reset();
    // The call itself is the test: the callback has outlived the view model it was made for and
    // must return without touching it. No expectation is needed after it.
    host->filenameRequests[0].second(std::string("late.jpg"));
}

TEST_F(Viewer, VideoPreviewSettingsArePublishedForTheItemViews)
{
    auto viewModel = makeViewModel();
    EXPECT_EQ(viewModel->videoPreviewMode(), engine::VideoPreviewMode::staticFrame);
    EXPECT_EQ(viewModel->videoPreviewLoopSeconds(), 4.0);
    int published = 0;
    // Sums the notices for this one field, so changes of other fields don't disturb the count of
    // one notice for each stored setting.
    QObject::connect(viewModel.get(), &engine::SlideshowViewModel::changed, [&](engine::SlideshowViewModel::Field field) {
        published += field == engine::SlideshowViewModel::Field::videoPreviewSettings;
    });
    engine::storeVideoPreviewMode(engine::VideoPreviewMode::hoverToPreview, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    engine::storeVideoPreviewLoopSeconds(3, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    EXPECT_EQ(published, 2);
    EXPECT_EQ(viewModel->videoPreviewMode(), engine::VideoPreviewMode::hoverToPreview);
    EXPECT_EQ(viewModel->videoPreviewLoopSeconds(), 3.0);
    // Written straight to the store, past the function that checks the type. The view model picks
    // it up, so it reads the mode when asked, and unknown text gives an empty result and no
    // default mode.
    platform::KeyValueStore::standard().setValue(engine::videoPreviewModeKey, "sometimes");
    EXPECT_FALSE(viewModel->videoPreviewMode()) << "text that names no mode shows the still poster";
}

TEST_F(Viewer, ImagesAreReadFromTheItemsFiles)
{
    testing_support::TempDir folder;
    media_fixtures::makeSolidPhoto(folder / "red.png", {6, 4}, QColor(200, 10, 10));
    testing_support::writeFile(folder / "broken.jpg", "not a photo");
    auto viewModel = makeViewModel();
    auto request = requestFor({newItem(folder / "broken.jpg"), newItem(folder / "red.png")});
    // Keeps the run in the order of the request, so index 0 is the broken file and index 1 the
    // good one.
    request.sortMode = engine::SortMode::sequential;
    viewModel->loadAndStart(request);
    // A file that can't be decoded and an index outside the run, at either end, give the same
    // answer, a null image. Callers have to test for it before drawing.
    EXPECT_TRUE(viewModel->image(0).isNull());
    EXPECT_EQ(viewModel->image(1).size(), QSize(6, 4));
    EXPECT_TRUE(viewModel->image(2).isNull());
    EXPECT_TRUE(viewModel->image(-1).isNull());
}

TEST_F(Viewer, ImagesComeUprightThroughThePlatformDecoder)
{
    // Stored 64x32 with orientation 6 (turn clockwise): shown 32x64, red in the top right.
    testing_support::TempDir folder;
    const auto turned = media_fixtures::writeOrientedJpeg(folder / "turned.jpg", QSize(64, 32), 6);
    auto viewModel = makeViewModel();
    viewModel->loadAndStart(requestFor({newItem(turned)}));
    const QImage image = viewModel->image(0);
    // The sides must have changed places before the corners mean anything, so a wrong size ends
    // the test here.
    ASSERT_EQ(image.size(), QSize(32, 64));
    EXPECT_TRUE(media_fixtures::cornersNear(
        image, {media_fixtures::blue, media_fixtures::red, media_fixtures::white, media_fixtures::green}));
}

TEST_F(Viewer, CurrentItemAccessors)
{
    auto viewModel = makeViewModel();
    // Before a run is loaded there is no item, and the accessors must cope with that: a null
    // pointer, no animation and no video address.
    EXPECT_EQ(viewModel->currentItem(), nullptr);
    EXPECT_EQ(viewModel->currentAnimationType(), engine::AnimationType::none);
    EXPECT_FALSE(viewModel->currentVideoURL());
    // A video is known by its media type and not by its animation type, which is none here. So it
    // counts as a video but not as an animated item.
    engine::ImageItem video = newItem("/v/clip.mp4", std::string(), 0, false, engine::AnimationType::none, std::nullopt, std::nullopt,
                            engine::MediaType::video);
    viewModel->loadAndStart(requestFor({video}));
    EXPECT_TRUE(viewModel->currentItemIsVideo());
    EXPECT_EQ(viewModel->currentVideoURL(), std::filesystem::path("/v/clip.mp4"));
    EXPECT_FALSE(viewModel->currentItemIsAnimated());
}

} // namespace
