#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Screen/SlideshowCards.h"
#include "Platform/NotificationCenter.h"
#include "ScreenFixture.h"

#include <QCheckBox>

using namespace engine;
using namespace screen_testing;
namespace note = engine::slideshow_notification;

namespace {

class CardPreferences final : public SettingsProviding {
public:
    bool shouldShowShortcutCardOnStart() override { return showCard; }
    bool hasSeenCollageIntro() const override { return seenIntro; }
    void setHasSeenCollageIntro(bool value) override { seenIntro = value; }
    void setHasSeenShortcutCard(bool value) override { seenCard = value; }
    void noteShortcutCardDismissed() override { ++confirmed; }
    bool showCard = true;
    bool seenIntro = false;
    bool seenCard = false;
    int confirmed = 0;
};

class SlideshowCardsTest : public ScreenTest {
protected:
    SlideshowCardsTest() { EngineServices::setSettings(preferences); }
    std::shared_ptr<CardPreferences> preferences = std::make_shared<CardPreferences>();
};

TEST_F(SlideshowCardsTest, KeyTextsComeFromTheBindings)
{
    SlideshowSettings settings;
    settings.keyBindings.clear();
    for (const auto& [left, right] : SlideshowHotkeyOverlay::rows(settings)) {
        EXPECT_TRUE(left.key == "Not Set" || left.key == "Not Set  Not Set");
        EXPECT_EQ(right.key, "Not Set");
    }
    EXPECT_EQ(SlideshowHotkeyOverlay::footerText(settings), "Press Not Set anytime for full keyboard shortcuts");

    SlideshowSettings defaults;
    // Command shortcuts name the Control key that triggers them here.
    EXPECT_EQ(SlideshowHotkeyOverlay::rows(defaults)[3].second.key, "Ctrl+F");
    EXPECT_EQ(SlideshowHotkeyOverlay::rows(defaults)[0].first.key, QString::fromUtf8("\u2190  \u2192"));
    const KeyBinding previous = defaults.keyBindings.at("Previous Image");
    settings.keyBindings.emplace("Previous Image", previous);
    EXPECT_EQ(SlideshowHotkeyOverlay::rows(settings)[0].first.key,
              QString::fromStdString(previous.displayString()) + "  Not Set");
}

TEST_F(SlideshowCardsTest, TheShortcutCardShowsASecondAfterAppearingUntilGotIt)
{
    auto& view = showView(startSlideshow({ImageItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none)));
    time.advance(0.9);
    EXPECT_EQ(view.shortcutCard(), nullptr);
    time.advance(0.1);
    ASSERT_NE(view.shortcutCard(), nullptr);
    EXPECT_TRUE(view.shortcutCard()->isVisible());
    view.confirmShortcutCard();
    EXPECT_EQ(view.shortcutCard(), nullptr);
    EXPECT_TRUE(preferences->seenCard);
    EXPECT_EQ(preferences->confirmed, 1);
}

TEST_F(SlideshowCardsTest, TheMultiMonitorTipHidesFourSecondsAfterItFirstAppeared)
{
    auto& view = showView(startSlideshow({ImageItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none)));
    platform::NotificationCenter::shared().post(note::secondSlideshowStarted);
    EXPECT_TRUE(view.multiMonitorTip()->isVisible());
    time.advance(2);
    platform::NotificationCenter::shared().post(note::secondSlideshowStarted);
    time.advance(2);
    EXPECT_FALSE(view.multiMonitorTip()->isVisible());
    EXPECT_FALSE(view.showsMultiMonitorTip());
}

TEST_F(SlideshowCardsTest, TheCollageIntroShowsOncePerWindowAndHandsBackItsCheckbox)
{
    auto& model = startSlideshow({ImageItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    time.advance(0.4);
    ASSERT_NE(view.collageIntro(), nullptr);
    view.collageIntro()->confirm();
    EXPECT_EQ(view.collageIntro(), nullptr);
    EXPECT_FALSE(preferences->seenIntro) << "the box was not ticked";

    model.setDisplayMode(SlideshowDisplayMode::standard);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    time.advance(1);
    EXPECT_EQ(view.collageIntro(), nullptr) << "at most once per window";
}

TEST_F(SlideshowCardsTest, KioskModeShowsNoCard)
{
    host->kiosk = true;
    auto& model = startSlideshow({ImageItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    platform::NotificationCenter::shared().post(note::secondSlideshowStarted);
    time.advance(2);
    EXPECT_EQ(view.shortcutCard(), nullptr);
    EXPECT_EQ(view.collageIntro(), nullptr);
    EXPECT_FALSE(view.multiMonitorTip()->isVisible());
}

} // namespace
