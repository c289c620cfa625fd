/*
 * Operates the brand settings section through its own controls and checks both what it shows and
 * what it asks to have saved. An edit leaves the section as a signal, is normalised and recorded
 * by the harness, and comes back through setContents, so a test sees the section after the full
 * round trip. The list of saved brandings therefore serves two purposes: its last entry is the
 * current state, and its length tells whether a control wrote once, twice or not at all.
 */
#include "InterfaceTestSupport.h"
#include "Orvella/Interface/Views/BrandOverlayPreview.h"
#include "Orvella/Interface/Views/BrandSettingsSection.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/ElidedLabel.h"
#include "Orvella/Interface/Views/ToggleSwitch.h"
#include "Orvella/Model/Branding/BrandProfile.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace orvella;

namespace {

// Stands where the main view model stands: every edit is normalised, stored and shown again.
struct Harness {
    // Stands before the section, which is constructed from it.
    BrandProfile brand;
    BrandSettingsSection section{brand};
    std::vector<CustomerBranding> saved;
    std::optional<QImage> logo;

    explicit Harness(CustomerBranding branding = {}, std::optional<QImage> image = std::nullopt) : logo(std::move(image))
    {
        section.setContents({branding, logo, QStringLiteral("No logo chosen"), std::nullopt});
        QObject::connect(&section, &BrandSettingsSection::brandingEdited, &section,
                         [this](const CustomerBranding& edited) {
                             // This runs inside the section's own signal. Should setContents ever
                             // emit brandingEdited itself, the edit would be saved again and the
                             // two would call each other without end. The other contents, such as
                             // the logo image, are passed back unchanged.
                             saved.push_back(edited.normalized());
                             auto contents = section.contents();
                             contents.branding = saved.back();
                             section.setContents(contents);
                         });
    }
};

// Sends one key press for each character, with the character as the event's text and no key code,
// since a line edit inserts the text. Each press is an edit of its own and so goes through the
// save separately.
void type(QWidget& target, const QString& text)
{
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&target, &press);
    }
}

// A branding that records a logo file without supplying its image. The tags in the original name
// would show up as formatting if a label took it for rich text.
CustomerBranding withLogo()
{
    CustomerBranding branding;
    branding.logoFile = "branding/logo.png";
    branding.logoOriginalName = "<b>Rowan</b> logo.png";
    branding.overlay.enabled = true;
    return branding;
}

TEST(BrandSettingsSectionTest, WithoutALogoEverythingThatNeedsOneIsOff)
{
    Harness harness;
    BrandSettingsSection& section = harness.section;
    EXPECT_EQ(section.logoWell().accessibleName(), QStringLiteral("No logo"));
    EXPECT_EQ(section.logoNameLabel().text(), QStringLiteral("No logo chosen"));
    EXPECT_FALSE(section.removeButton().isEnabled());
    {
        // Remove looks as unavailable as it is: a third of what Choose shows over the same card.
        section.resize(640, section.sizeHint().height());
        const QImage grab = section.grab().toImage();
        const QAbstractButton& remove = section.removeButton();
        const int choose = orvella_testing::brightestOf(grab, section, section.chooseButton());
        EXPECT_NEAR(orvella_testing::brightestOf(grab, section, remove),
                    orvella_testing::dimmedOverGround(grab, section, remove, choose, OrvellaButtonStyle::disabledOpacity),
                    6);
    }
    EXPECT_FALSE(section.overlaySwitch().isEnabled());
    EXPECT_TRUE(section.chooseLogoFirstLabel().isVisibleTo(&section));
    EXPECT_FALSE(section.overlayControls().isEnabled());
    // The cast holds only as long as the controls are dimmed by a QGraphicsOpacityEffect; another
    // kind of effect needs a change here too.
    EXPECT_NEAR(static_cast<QGraphicsOpacityEffect*>(section.overlayControls().graphicsEffect())->opacity(), 0.4, 1e-9);
    EXPECT_EQ(section.nameField().placeholderText(), QStringLiteral("Orvella"));
    EXPECT_EQ(section.nameHintLabel().text(), QStringLiteral("Shown on the waiting screen in place of Orvella. Leave it "
                                                             "blank to keep the Orvella name."));
    // A disabled control does not react.
    int removals = 0;
    QObject::connect(&section, &BrandSettingsSection::removeLogoRequested, [&removals] { ++removals; });
    section.removeButton().click();
    EXPECT_EQ(removals, 0);
    section.overlaySwitch().click();
    // The click on the disabled switch must not have turned the overlay on, which would have
    // brought its slider to life.
    EXPECT_FALSE(section.sizeSlider().isEnabled());
    EXPECT_TRUE(harness.saved.empty());
}

TEST(BrandSettingsSectionTest, ARecordedLogoShowsItsNameAsPlainTextEvenBeforeItsImageLoads)
{
    Harness harness(withLogo());
    BrandSettingsSection& section = harness.section;
    // The well goes by the image, which is still missing, while the name label, Remove and the
    // overlay switch go by the recorded branding.
    EXPECT_EQ(section.logoWell().accessibleName(), QStringLiteral("No logo"));
    EXPECT_EQ(section.logoNameLabel().text(), QStringLiteral("<b>Rowan</b> logo.png"));
    EXPECT_EQ(section.logoNameLabel().textFormat(), Qt::PlainText);
    EXPECT_TRUE(section.removeButton().isEnabled());
    EXPECT_TRUE(section.overlaySwitch().isEnabled());
    EXPECT_FALSE(section.chooseLogoFirstLabel().isVisibleTo(&section));
    EXPECT_TRUE(section.overlayControls().isEnabled());

    QImage logo(40, 20, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::red);
    section.setContents({withLogo(), logo, QStringLiteral("PNG · 40 × 20"), std::nullopt});
    EXPECT_EQ(section.logoWell().accessibleName(), QStringLiteral("The chosen logo"));
    EXPECT_EQ(section.logoLineLabel().text(), QStringLiteral("PNG · 40 × 20"));
    section.resize(640, section.sizeHint().height());
    orvella_testing::keepGrab(section.grab().toImage(), QStringLiteral("settings-brand-section"));
}

// A camera-sized logo of fine lines shrunk into the well: averaged, it is an even grey; drawn
// pixel by pixel, whole lines drop out and it breaks into stripes.
TEST(BrandSettingsSectionTest, TheLogoWellShrinksALargeLogoSmoothly)
{
    // Rows alternate between white and black, one pixel each, so an even average is 255 / 2, about
    // 128. Lines that survived the shrinking would spread the greys towards the full 255 instead
    // of keeping them within 24.
    QImage logo(2400, 2400, QImage::Format_RGB32);
    for (int row = 0; row < logo.height(); ++row)
        std::fill_n(reinterpret_cast<QRgb*>(logo.scanLine(row)), logo.width(), row % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    Harness harness(withLogo(), logo);
    QWidget& well = harness.section.logoWell();
    const QImage drawn = well.grab().toImage();
    // The middle of the well, well inside the logo's frame.
    int darkest = 255;
    int lightest = 0;
    for (int y = drawn.height() / 3; y < drawn.height() * 2 / 3; ++y) {
        for (int x = drawn.width() / 3; x < drawn.width() * 2 / 3; ++x) {
            const int grey = qGray(drawn.pixel(x, y));
            darkest = std::min(darkest, grey);
            lightest = std::max(lightest, grey);
        }
    }
    EXPECT_LT(lightest - darkest, 24) << "from " << darkest << " to " << lightest;
    EXPECT_NEAR((lightest + darkest) / 2, 128, 24);
}

TEST(BrandSettingsSectionTest, ValueTextsAndEveryControlWriteOnce)
{
    struct Shown {
        double value;
        QString (*format)(double);
        QString text;
    };
    // Fade is rounded, 0.625 becoming 63%, whereas size and margin drop their fraction: 12.9 reads
    // 12% and 2.5 reads 2%.
    const Shown shown[] = {
        {0.6, &BrandSettingsSection::fadeText, "60%"},   {0.15, &BrandSettingsSection::fadeText, "15%"},
        {0.625, &BrandSettingsSection::fadeText, "63%"}, {12.9, &BrandSettingsSection::sizeText, "12%"},
        {2.5, &BrandSettingsSection::marginText, "2%"},
    };
    for (const auto& row : shown)
        EXPECT_EQ(row.format(row.value), row.text) << row.value;

    CustomerBranding branding = withLogo();
    // Lies between two steps of the whole-number slider, to show that displaying it does not round
    // what is stored.
    branding.overlay.sizePercent = 12.5;
    Harness harness(branding);
    BrandSettingsSection& section = harness.section;
    EXPECT_EQ(section.sizeValueLabel().text(), QStringLiteral("12%"));
    EXPECT_TRUE(harness.saved.empty()) << "showing a value the slider cannot hold writes nothing";

    section.cornerTile(OverlayCorner::topLeft).click();
    ASSERT_EQ(harness.saved.size(), 1u);
    EXPECT_EQ(harness.saved.back().overlay.corner, OverlayCorner::topLeft);
    // Choosing a corner must leave the size at 12.5 and not write back the 12 that is shown.
    EXPECT_EQ(harness.saved.back().overlay.sizePercent, 12.5);
    EXPECT_TRUE(section.cornerTile(OverlayCorner::topLeft).isSelected());
    EXPECT_FALSE(section.cornerTile(OverlayCorner::bottomRight).isSelected());
    section.cornerTile(OverlayCorner::topLeft).click();
    EXPECT_EQ(harness.saved.size(), 2u) << "the chosen tile saves again";

    // One step of the fade slider is 0.05, so position 3 stands for 0.15.
    section.fadeSlider().setValue(3);
    EXPECT_NEAR(harness.saved.back().overlay.opacity, 0.15, 1e-9);
    EXPECT_EQ(section.fadeValueLabel().text(), QStringLiteral("15%"));
    section.sizeSlider().setValue(15);
    EXPECT_EQ(harness.saved.back().overlay.sizePercent, 15);
    section.marginStepper().setValue(1);
    EXPECT_EQ(harness.saved.back().overlay.marginPercent, 1);
    // Two tile clicks, the fade, the size and the margin make five saves: no control wrote twice,
    // even though each save sets the controls anew.
    EXPECT_EQ(harness.saved.size(), 5u);
    EXPECT_FALSE(BrandOverlayPreview::logoFrame(QImage(10, 10, QImage::Format_RGB32), harness.saved.back().overlay).isEmpty());

    section.holdingScreenSwitch().click();
    EXPECT_FALSE(harness.saved.back().showOnHoldingScreen);
    EXPECT_FALSE(section.holdingScreenSwitch().isChecked());
    section.overlaySwitch().click();
    EXPECT_FALSE(harness.saved.back().overlay.enabled);
    EXPECT_FALSE(section.overlayControls().isEnabled());
    // The two switches add one save each.
    EXPECT_EQ(harness.saved.size(), 7u);
}

TEST(BrandSettingsSectionTest, TheNameFieldKeepsWhatIsBeingTyped)
{
    Harness harness;
    BrandSettingsSection& section = harness.section;
    section.show();
    // A widget gets the keyboard focus only in an active window, and the field treats its text
    // differently while it has the focus.
    QApplication::setActiveWindow(&section);
    QLineEdit& field = section.nameField();
    field.setFocus();
    ASSERT_TRUE(field.hasFocus());

    // After the space the harness stores the trimmed "Rowan" and hands it back. A field that took
    // that over would lose the space, and the next key would make it "Rowan&".
    type(field, QStringLiteral("Rowan "));
    EXPECT_EQ(field.text(), QStringLiteral("Rowan ")) << "the trailing space survives the save";
    EXPECT_EQ(harness.saved.back().displayName, "Rowan");
    type(field, QStringLiteral("&"));
    EXPECT_EQ(field.text(), QStringLiteral("Rowan &"));

    // Position 5 is right behind "Rowan". Setting the text again after the save would send the
    // cursor to the end, at 8 instead of 6.
    field.setCursorPosition(5);
    type(field, QStringLiteral("s"));
    EXPECT_EQ(field.text(), QStringLiteral("Rowans &"));
    EXPECT_EQ(field.cursorPosition(), 6) << "the cursor stays where the person is typing";
    EXPECT_EQ(harness.saved.back().displayName, "Rowans &");

    // Spaces only store no name; once the person leaves, the field shows what was stored.
    field.selectAll();
    // The first space replaces the selected text and the second follows it; normalising leaves
    // nothing of them, so no name is stored.
    type(field, QStringLiteral("  "));
    EXPECT_EQ(harness.saved.back().displayName, std::nullopt);
    EXPECT_EQ(field.text(), QStringLiteral("  "));
    // The focus goes first, so that the end of editing meets a field nobody is typing in and the
    // stored, empty name may replace the spaces.
    field.clearFocus();
    emit field.editingFinished();
    EXPECT_EQ(field.text(), QString());
}

} // namespace
