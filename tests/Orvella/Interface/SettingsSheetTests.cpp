#include "ControlWindowFixture.h"
#include "Orvella/Interface/Views/BrandSettingsSection.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/SegmentedPicker.h"
#include "Orvella/Interface/Views/SettingsSheet.h"
#include "Orvella/Interface/Views/ToggleSwitch.h"
#include "Orvella/Model/Update/AppUpdateService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

using namespace orvella;
using namespace orvella_testing;

namespace {

// Answers a manual check when the test says.
class HeldUpdates final : public UpdateChecking {
public:
    std::string currentVersion() const override { return "2.3.1 (45)"; }
    // Keeps just the latest callback and never calls it by itself: a second check replaces the
    // first one's callback. A test must therefore start a check before it invokes the pending
    // function.
    void checkNow(std::function<void(UpdateCheckOutcome)> done) override { pending = std::move(done); }
    std::function<void(UpdateCheckOutcome)> pending;
};

// Builds sheets over the control window fixture's model and shares one held update service between
// them.
class SettingsSheetTest : public ControlWindowFixture {
protected:
    std::unique_ptr<SettingsSheet> makeSheet()
    {
        // The model is made once for each test, so stores must be replaced before the first call.
        // The brand is read again for each sheet, which lets a test change features between two
        // sheets.
        if (!model)
            makeModel();
        auto sheet = std::make_unique<SettingsSheet>(*model, &updates, brand);
        sheet->show();
        return sheet;
    }

    // Sheets receive a pointer to this member, so it has to outlive them. They are locals of the
    // test bodies, which end before the fixture is destroyed.
    HeldUpdates updates;
};

TEST_F(SettingsSheetTest, GeneralShowsTheVersionAndAManualCheck)
{
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->size(), QSize(600, 620));
    EXPECT_EQ(sheet->tab(), SettingsSheet::Tab::general);
    EXPECT_EQ(sheet->versionLabel().text(), QStringLiteral("2.3.1 (45)"));
    EXPECT_EQ(sheet->updateLineLabel().text(),
              QStringLiteral("Orvella looks for updates by itself once a day, a few minutes after it opens."));
    const QStringList texts = sheet->shownTexts();
    for (const char* expected : {"VERSION", "UPDATES", "STARTUP", "Changes take effect the next time a slideshow starts. "
                                                                   "Nothing here can affect a slideshow that's already showing."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    keepGrab(sheet->grab().toImage(), QStringLiteral("settings-tab-general"));

    // The button's brightest pixel is measured while it is enabled, because the dimmed value
    // expected later is worked out from it.
    const int ready = brightestOf(sheet->grab().toImage(), *sheet, sheet->checkNowButton());
    sheet->checkNowButton().click();
    EXPECT_EQ(sheet->updateLineLabel().text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(sheet->checkNowButton().isEnabled());
    const QImage checking = sheet->grab().toImage();
    // A disabled flag alone does not show that the button looks disabled. The expected brightness
    // is the ready one faded over the sheet's ground at the style's opacity, with 6 levels allowed
    // for blending.
    EXPECT_NEAR(brightestOf(checking, *sheet, sheet->checkNowButton()),
                dimmedOverGround(checking, *sheet, sheet->checkNowButton(), ready, OrvellaButtonStyle::disabledOpacity), 6)
        << "it looks as unavailable as it is";
    updates.pending({UpdateCheckOutcome::Kind::couldNotReach, {}});
    EXPECT_EQ(sheet->updateLineLabel().text(),
              QStringLiteral("Couldn't reach the update service. Being offline doesn't affect anything that's running."));
    EXPECT_TRUE(sheet->checkNowButton().isEnabled());

    const std::pair<UpdateCheckOutcome, QString> outcomes[] = {
        {{UpdateCheckOutcome::Kind::upToDate, "2.3.1"}, "This is the newest version. You're running 2.3.1."},
        {{UpdateCheckOutcome::Kind::updateAvailable, "2.4.0"}, "Version 2.4.0 is available."},
        {{UpdateCheckOutcome::Kind::unreadableResponse, {}},
         "The update service answered with something this version couldn't read. Nothing has changed on this "
         "computer."},
    };
    // The remaining wordings come from a function that needs no sheet, so they are compared
    // directly instead of through further checks.
    for (const auto& [outcome, line] : outcomes)
        EXPECT_EQ(SettingsSheet::outcomeLine(outcome), line);

    // A new sheet starts again from General and the default line; a late answer to the old
    // sheet's check goes nowhere.
    sheet->checkNowButton().click();
    sheet->setTab(SettingsSheet::Tab::slideshow);
    // The copy stays callable after the sheet is destroyed. The callback has to notice that its
    // sheet is gone, or it would write to a label that no longer exists.
    auto late = updates.pending;
    sheet.reset();
    late({UpdateCheckOutcome::Kind::upToDate, "2.3.1"});
    auto again = makeSheet();
    EXPECT_EQ(again->tab(), SettingsSheet::Tab::general);
    EXPECT_EQ(again->updateLineLabel().text(), again->defaultUpdateLine());
}

TEST_F(SettingsSheetTest, SlideshowChoicesAreWrittenAtOnce)
{
    auto sheet = makeSheet();
    sheet->tabPicker().segment(1).click();
    EXPECT_EQ(sheet->tab(), SettingsSheet::Tab::slideshow);
    ASSERT_TRUE(sheet->transitionSlider());
    EXPECT_EQ(sheet->transitionValueLabel()->text(), QStringLiteral("0.25s"));
    EXPECT_EQ(sheet->orderPicker()->selected(), 0);
    keepGrab(sheet->grab().toImage(), QStringLiteral("settings-tab-slideshow"));

    // Each choice reaches "config.json" at once, a drag on every step; the dismissal the
    // update row recorded in the file stays.
    auto stored = store->config();
    // Changes the file behind the sheet's back. A sheet that saved from a copy taken when it
    // opened would wipe this value out, which the check for "4.0" below would catch.
    stored.dismissedUpdateVersion = "4.0";
    store->save(stored);
    // Taken after the test's own save, so that only the sheet's writes are counted.
    const int saves = store->saveCount();
    sheet->orderPicker()->segment(2).click();
    EXPECT_EQ(store->config().order, PhotoOrder::byName);
    EXPECT_EQ(store->saveCount(), saves + 1);
    EXPECT_EQ(sheet->orderPicker()->selected(), 2);
    // Two different values, because a slider signals only a real change. With the order choice
    // before them that makes three saves, and the far end of the slider stands for 2 seconds.
    sheet->transitionSlider()->setValue(sheet->transitionSlider()->maximum() / 2);
    sheet->transitionSlider()->setValue(sheet->transitionSlider()->maximum());
    EXPECT_EQ(store->config().transitionSeconds, 2.0);
    EXPECT_EQ(store->saveCount(), saves + 3);
    EXPECT_EQ(sheet->transitionValueLabel()->text(), QStringLiteral("2.00s"));
    ASSERT_TRUE(sheet->samePhotoSwitch()->isChecked());
    sheet->samePhotoSwitch()->click();
    EXPECT_FALSE(store->config().preventSamePhotoOnTwoScreens);
    EXPECT_FALSE(sheet->samePhotoSwitch()->isChecked());
    EXPECT_EQ(store->config().dismissedUpdateVersion, "4.0");
    // The model has to follow as well as the store; otherwise the two would disagree until
    // something reloaded the settings.
    EXPECT_EQ(model->config().order, PhotoOrder::byName);

    sheet->everyScreenSwitch()->click();
    EXPECT_FALSE(model->useEveryScreen());
    EXPECT_FALSE(sheet->everyScreenSwitch()->isChecked());
}

TEST_F(SettingsSheetTest, SwitchedOffFeaturesLeaveTheirSectionsOut)
{
    struct Case {
        ShellFeatureFlag off;
        const char* gone;
    };
    for (const Case& row : {Case{ShellFeatureFlag::autoStartToggle, "STARTUP"},
                            Case{ShellFeatureFlag::includeVideosToggle, "VIDEOS"},
                            Case{ShellFeatureFlag::multiDisplayToggle, "SCREENS"},
                            Case{ShellFeatureFlag::advancedPanel, "PHOTO ORDER"}}) {
        SCOPED_TRACE(row.gone);
        // All features are switched on again for each row, so exactly one is off and a missing
        // section can be put down to it.
        brand.enabledFeatures = allFeatureFlags();
        brand.enabledFeatures.erase(row.off);
        auto sheet = makeSheet();
        QStringList texts = sheet->shownTexts();
        sheet->setTab(SettingsSheet::Tab::slideshow);
        // The sections are spread over two tabs, so the texts of both are gathered before looking
        // for the one that should be gone.
        texts += sheet->shownTexts();
        EXPECT_FALSE(texts.contains(QString::fromUtf8(row.gone)));
        // Only the row without the advanced panel expects this line.
        EXPECT_EQ(texts.contains(QStringLiteral("There is nothing to change here.")),
                  row.off == ShellFeatureFlag::advancedPanel);
        // Guards the absence check above: an empty list of texts would pass that one without
        // proving anything.
        EXPECT_TRUE(texts.contains(QStringLiteral("VERSION")));
    }
}

TEST_F(SettingsSheetTest, YourBrandEditsTheModelsBranding)
{
    auto sheet = makeSheet();
    sheet->setTab(SettingsSheet::Tab::brand);
    keepGrab(sheet->grab().toImage(), QStringLiteral("settings-tab-brand"));
    sheet->brandSection().holdingScreenSwitch().click();
    EXPECT_FALSE(model->branding().showOnHoldingScreen);
    // The model and its store are both checked, so the edit is known to be saved and not just held
    // in memory.
    EXPECT_FALSE(brandingStore->branding().showOnHoldingScreen);
    EXPECT_FALSE(sheet->brandSection().holdingScreenSwitch().isChecked());
}

// A margin half typed survives whatever else the model publishes meanwhile: the wall's
// 2-second rounds and an edit elsewhere in the section. It is stored once it is a margin.
TEST_F(SettingsSheetTest, AMarginBeingTypedKeepsWhatIsTypedUntilItIsCommitted)
{
    CustomerBranding branding;
    branding.logoFile = "branding/logo.png";
    branding.overlay.enabled = true;
    branding.overlay.marginPercent = 3;
    // The store is replaced before the first sheet, and so before the model, is made. The model
    // then starts with a margin of 3.
    brandingStore = std::make_shared<InMemoryBrandingStore>(branding);
    auto sheet = makeSheet();
    sheet->setTab(SettingsSheet::Tab::brand);
    // A widget gets keyboard focus only in the active window, and the box's behaviour here depends
    // on having focus.
    QApplication::setActiveWindow(sheet.get());
    QSpinBox& margin = sheet->brandSection().marginStepper();
    margin.setFocus();
    ASSERT_TRUE(margin.hasFocus());
    // Sends the key straight to the box and handles it before returning, so the text can be
    // checked on the next line.
    const auto press = [&margin](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&margin, &event);
    };
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    // Only the suffix is left, which is no number: the box is now in the unfinished state the rest
    // of the test is about.
    ASSERT_EQ(margin.text(), QStringLiteral("%"));

    for (int round = 0; round < 3; ++round)
        model->reconcileTick();
    // A click made from code does not move the focus, so the margin is still being edited while
    // the branding changes around it.
    sheet->brandSection().holdingScreenSwitch().click();
    EXPECT_FALSE(model->branding().showOnHoldingScreen);
    EXPECT_EQ(margin.text(), QStringLiteral("%")) << "what is typed stays";
    // An empty entry is not taken for zero; the model keeps the last complete margin.
    EXPECT_EQ(model->branding().overlay.marginPercent, 3);

    press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    EXPECT_EQ(margin.text(), QStringLiteral("5%"));
    // The digit makes the entry a valid margin, and it is stored at once, without Enter or a
    // change of focus.
    EXPECT_EQ(model->branding().overlay.marginPercent, 5);
    EXPECT_EQ(brandingStore->branding().overlay.marginPercent, 5);

    // Half typed and left: the box shows the stored margin again.
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    // Losing the focus ends the edit. As nothing valid was typed, the box goes back to 5, the last
    // stored value, and not to the 3 it opened with.
    margin.clearFocus();
    EXPECT_EQ(margin.text(), QStringLiteral("5%"));
    EXPECT_EQ(model->branding().overlay.marginPercent, 5);
}

} // namespace
