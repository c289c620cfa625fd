/*
 * Tests the cards a slideshow view lays over its photo: the shortcut card, the multi-monitor tip
 * and the collage intro. A test shows a view over a black photo, triggers a card by letting time
 * pass, posting a notification or changing the display mode, and then steps the fake clock to
 * check when the card comes, moves and goes. CardPreferences stands in for the stored settings and
 * shows what the cards write back. As the photo is black, a lighter pixel in a grab belongs to a
 * card.
 */
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Screen/SlideshowCards.h"
#include "Platform/NotificationCenter.h"
#include "ScreenFixture.h"
#include "support/TestItemIds.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsEffect>

#include <cstdlib>
#include <vector>

using testing_support::newItem;

using namespace engine;
using namespace screen_testing;
namespace note = engine::slideshow_notification;

namespace {

// Settings held in memory that start with both cards due: the shortcut card wanted and the collage
// intro not yet seen.
class CardPreferences final : public SettingsProviding {
public:
    // Depends on showCard alone; having seen the card does not change the answer.
    bool shouldShowShortcutCardOnStart() override { return showCard; }
    bool hasSeenCollageIntro() const override { return seenIntro; }
    void setHasSeenCollageIntro(bool value) override { seenIntro = value; }
    void setHasSeenShortcutCard(bool value) override { seenCard = value; }
    // A count rather than a flag, so that a dismissal reported twice is noticed.
    void noteShortcutCardDismissed() override { ++confirmed; }
    bool showCard = true;
    bool seenIntro = false;
    bool seenCard = false;
    int confirmed = 0;
};

class SlideshowCardsTest : public ScreenTest {
protected:
    // Runs after ScreenTest has reset the slots, and members are initialised before this body, so
    // preferences already exists.
    SlideshowCardsTest() { testing_support::ProcessSlots::setSettings(preferences); }
    std::shared_ptr<CardPreferences> preferences = std::make_shared<CardPreferences>();
};

TEST_F(SlideshowCardsTest, KeyTextsComeFromTheBindings)
{
    SlideshowSettings settings;
    settings.keyBindings.clear();
    for (const auto& [left, right] : SlideshowHotkeyOverlay::rows(settings)) {
        // A left-hand cell can stand for two actions, whose keys are joined by two spaces, so with
        // nothing bound the text appears once or twice.
        EXPECT_TRUE(left.key == "Not Set" || left.key == "Not Set  Not Set");
        EXPECT_EQ(right.key, "Not Set");
    }
    EXPECT_EQ(SlideshowHotkeyOverlay::footerText(settings), "Press Not Set anytime for full keyboard shortcuts");

    SlideshowSettings defaults;
    // Command shortcuts name the Control key that triggers them here.
    EXPECT_EQ(SlideshowHotkeyOverlay::rows(defaults)[3].second.key, "Ctrl+F");
    EXPECT_EQ(SlideshowHotkeyOverlay::rows(defaults)[0].first.key, QString::fromUtf8("\u2190  \u2192"));
    const KeyBinding previous = defaults.keyBindings.at("Previous Image");
    // Binds one action of the pair again, so the cell must show its key and still say the other is
    // unset. The bindings were cleared above, so emplace does insert.
    settings.keyBindings.emplace("Previous Image", previous);
    EXPECT_EQ(SlideshowHotkeyOverlay::rows(settings)[0].first.key,
              QString::fromStdString(previous.displayString()) + "  Not Set");
}

TEST_F(SlideshowCardsTest, TheShortcutCardShowsASecondAfterAppearingUntilGotIt)
{
    auto& view = showView(startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none)));
    // Stops just short of the delay; the next 0.1 completes the second, so the two checks bracket
    // the moment of appearing.
    time.advance(0.9);
    EXPECT_EQ(view.shortcutCard(), nullptr);
    time.advance(0.1);
    // Ends the test on null, because the next line dereferences the card.
    ASSERT_NE(view.shortcutCard(), nullptr);
    EXPECT_TRUE(view.shortcutCard()->isVisible());
    view.confirmShortcutCard();
    EXPECT_EQ(view.shortcutCard(), nullptr);
    EXPECT_TRUE(preferences->seenCard);
    EXPECT_EQ(preferences->confirmed, 1);
}

TEST_F(SlideshowCardsTest, TheMultiMonitorTipHidesFourSecondsAfterItFirstAppeared)
{
    auto& view = showView(startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none)));
    platform::NotificationCenter::shared().post(note::secondSlideshowStarted);
    EXPECT_TRUE(view.multiMonitorTip()->isVisible());
    time.advance(2);
    // Posted again halfway. If this restarted the countdown, the tip would last until 6 seconds
    // and the check at 4 would fail.
    platform::NotificationCenter::shared().post(note::secondSlideshowStarted);
    time.advance(2);
    // Turns false as soon as the tip starts to leave, while its widget stays visible until the
    // fade is done.
    EXPECT_FALSE(view.showsMultiMonitorTip());
    EXPECT_TRUE(view.multiMonitorTip()->isVisible()) << "fading out";
    // The spring's whole settling time plus one frame, so that the last step, which hides the
    // widget, has run.
    time.advance(MultiMonitorTipOverlay::spring.settlingSeconds() + 1 / AnimationFrames::framesPerSecond);
    EXPECT_FALSE(view.multiMonitorTip()->isVisible());
}

// Stops at the first other pixel. qRgb carries full alpha, so a transparent pixel does not equal
// it, and an empty image passes because nothing is compared.
bool isAllBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                return false;
        }
    }
    return true;
}

TEST_F(SlideshowCardsTest, TheShortcutCardFadesAndGrowsInFrameByFrame)
{
    auto& view = showView(startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none)));
    // Advances by exactly the delay, so the card exists but its spring has not moved yet.
    time.advance(SlideshowView::shortcutCardDelaySeconds);
    SlideshowHotkeyOverlay* card = view.shortcutCard();
    ASSERT_NE(card, nullptr);
    const QRect area = card->frame()->geometry();
    EXPECT_TRUE(isAllBlack(grab(view).copy(area))) << "nothing of it shows as it appears";

    // Opacity and scale follow the spring frame by frame, overshooting a little.
    double largest = 0;
    PhotoLayerEffect::Motion previous = card->motion();
    EXPECT_NEAR(previous.scale, SlideshowCard::hiddenScale, 1e-9);
    for (double t = 0; t < SlideshowCard::appearance.settlingSeconds(); t += 1 / AnimationFrames::framesPerSecond) {
        time.advance(1 / AnimationFrames::framesPerSecond);
        const PhotoLayerEffect::Motion motion = card->motion();
        // Limits the change per frame, so a card that jumps to its end state fails: going from 0
        // to 1 in steps of at most 0.3 takes four frames or more.
        EXPECT_LE(std::abs(motion.opacity - previous.opacity), 0.3);
        EXPECT_LE(std::abs(motion.scale - previous.scale), 0.03);
        largest = std::max(largest, motion.scale);
        previous = motion;
    }
    // The scale must pass its resting value, as a spring does, but by less than one percent.
    EXPECT_GT(largest, 1.0);
    EXPECT_LT(largest, 1.01);

    // At rest the card is drawn as it is, with nothing left of its motion.
    EXPECT_TRUE(card->motion().isIdentity());
    const QImage settled = grab(view).copy(area);
    // The point is counted from the corner of the copied area, not of the view.
    EXPECT_GT(qGray(settled.pixel(QPoint(30, 8))), 60) << "the card's background";
    // With the effect off the card is painted directly, so equal grabs show that the resting
    // effect alters no pixel.
    card->frame()->graphicsEffect()->setEnabled(false);
    EXPECT_EQ(settled, grab(view).copy(area));
}

TEST_F(SlideshowCardsTest, TheTipSlidesInFromTheTopEdgeAndFadesOut)
{
    auto& view = showView(startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none)));
    platform::NotificationCenter::shared().post(note::secondSlideshowStarted);
    MultiMonitorTipOverlay* tip = view.multiMonitorTip();
    // Where the tip ends up, known before it has moved, so the slide can be measured against it.
    const QRect resting = tip->restingGeometry();
    EXPECT_EQ(resting.top(), MultiMonitorTipOverlay::topMargin);
    EXPECT_LE(tip->frame()->geometry().bottom(), 0) << "starts above the top edge";

    int previousTop = tip->frame()->geometry().top();
    for (double t = 0; t < MultiMonitorTipOverlay::spring.settlingSeconds(); t += 1 / AnimationFrames::framesPerSecond) {
        time.advance(1 / AnimationFrames::framesPerSecond);
        const int top = tip->frame()->geometry().top();
        // The tip starts above the edge and has at least resting.bottom() to travel, so steps of a
        // third at most mean three frames or more.
        EXPECT_LE(std::abs(top - previousTop), resting.bottom() / 3) << "slides, never jumps";
        EXPECT_LE(top, resting.top() + 3) << "overshoots by a few pixels at most";
        previousTop = top;
    }
    EXPECT_EQ(tip->frame()->geometry(), resting);
    const QImage shown = grab(view);
    EXPECT_FALSE(isAllBlack(shown.copy(resting)));
    // Starts 20 pixels below the tip and checks 100 rows across the full width of the view.
    EXPECT_TRUE(isAllBlack(shown.copy(0, resting.bottom() + 20, 1920, 100))) << "nothing below it";

    // The loop has already used up the settling time, so the remainder brings the total to
    // visibleSeconds.
    time.advance(MultiMonitorTipOverlay::visibleSeconds - MultiMonitorTipOverlay::spring.settlingSeconds());
    EXPECT_FALSE(view.showsMultiMonitorTip());
    // Early in the fade, so the centre must be darker than when fully shown but not yet black.
    time.advance(0.05);
    const int fading = qGray(grab(view).pixel(resting.center()));
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, qGray(shown.pixel(resting.center()))) << "fades out where it stands";
    EXPECT_EQ(tip->frame()->geometry(), resting);
    time.advance(MultiMonitorTipOverlay::spring.settlingSeconds());
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(isAllBlack(grab(view).copy(resting)));
}

TEST_F(SlideshowCardsTest, TheCollageIntroShowsOncePerWindowAndHandsBackItsCheckbox)
{
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    time.advance(0.4);
    ASSERT_NE(view.collageIntro(), nullptr);
    // Confirming removes the intro, so the view is asked for it again below instead of a pointer
    // being kept.
    view.collageIntro()->confirm();
    EXPECT_EQ(view.collageIntro(), nullptr);
    EXPECT_FALSE(preferences->seenIntro) << "the box was not ticked";

    // The preference still says the intro is unseen, so if it stays away now, it is the window
    // that remembers.
    model.setDisplayMode(SlideshowDisplayMode::standard);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    // Well past the 0.4 seconds within which it appeared the first time.
    time.advance(1);
    EXPECT_EQ(view.collageIntro(), nullptr) << "at most once per window";
}

TEST_F(SlideshowCardsTest, KioskModeShowsNoCard)
{
    // Set before the model and view are built, so they start in kiosk mode. The preferences still
    // ask for the cards, so nothing else holds them back.
    host->kiosk = true;
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    platform::NotificationCenter::shared().post(note::secondSlideshowStarted);
    // Long enough for the shortcut card's one second and the intro's 0.4, yet short of the tip's
    // four, so a hidden tip has not merely timed out.
    time.advance(2);
    EXPECT_EQ(view.shortcutCard(), nullptr);
    EXPECT_EQ(view.collageIntro(), nullptr);
    EXPECT_FALSE(view.multiMonitorTip()->isVisible());
}

} // namespace
