/*
 * Drives the theme, the buttons, the labels and the holding screen as real widgets and judges them
 * by text, geometry and grabbed pixels. The holding screen is tested twice: as a lone view built
 * from a brand, a customer's branding and an optional logo, and through the playback controller,
 * which has to put a window on each of three offscreen screens and take them all away again. The
 * window test counts the application's top-level widgets, so no test may leave one alive. Most
 * pixel checks compare exact colours, which is why the sample points sit in flat areas, clear of
 * text and edges.
 */
#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/HoldingView.h"
#include "Orvella/Interface/Views/HoldingWindowView.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/SectionLabel.h"
#include "Orvella/Interface/Views/ThemedLabel.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/Wall/PlaybackController.h"
#include "Platform/StorageLocations.h"
#include "Platform/WindowHints.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "Orvella/ThreeScreens.h"


using namespace orvella;

namespace {

// A namespace-scope constant, so the three offscreen screens are asked for during static
// initialisation, ahead of any test body. The result is kept so that a test can assert it.
const bool threeScreens = orvella_testing::useThreeOffscreenScreens("orvella-interface");

QImage logoImage()
{
    // One flat opaque colour, so that the logo can be recognised by a single exact pixel at its
    // centre, however it was scaled. The window test repeats the same colour.
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 160, 70));
    return image;
}

CustomerBranding namedBranding()
{
    CustomerBranding branding;
    // The surrounding spaces and the newline are deliberate: the tests expect the name shown
    // without them, and the ampersand shown as an ordinary character.
    branding.displayName = "  Rowan & Daughters\n";
    branding.logoFile = "branding/logo.png";
    return branding;
}

// Pixels that are not the ground inside a rectangle of the grab.
int inkInside(const QImage& grab, const QRect& rect)
{
    // Counts in image pixels, so the rectangle must lie inside the grab and widget and image
    // coordinates must agree. The bounds are inclusive because QRect's bottom and right are the
    // last row and column, not one past them. The mask drops the alpha byte, leaving only red,
    // green and blue to decide what counts as ink.
    int ink = 0;
    const QRgb ground = Theme::background().rgb();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if ((grab.pixel(x, y) & 0xFFFFFF) != (ground & 0xFFFFFF))
                ++ink;
    return ink;
}

TEST(HoldingViewTest, ShowsTheBrandingOnlyWhenItHasContentAndMayShow)
{
    ASSERT_TRUE(threeScreens);
    struct Case {
        const char* name;
        CustomerBranding branding;
        bool passLogo;
        std::string shownName;
        bool logoShown;
    };
    // The rows differ in why something is absent: here the content is complete but the branding
    // forbids showing it, so both the name and the logo have to fall back together.
    CustomerBranding hidden = namedBranding();
    hidden.showOnHoldingScreen = false;
    CustomerBranding logoOnly;
    logoOnly.logoFile = "branding/logo.png";
    CustomerBranding blank;
    // A name of nothing but spaces counts as no name, and an absolute logo path hides the logo.
    blank.displayName = "   ";
    blank.logoFile = "/etc/logo.png";
    const Case cases[] = {
        {"default branding", {}, false, "Orvella", false},
        {"name and logo", namedBranding(), true, "Rowan & Daughters", true},
        {"not on the holding screen", hidden, true, "Orvella", false},
        {"logo without a name", logoOnly, true, "Orvella", true},
        {"blank name and unsafe logo", blank, true, "Orvella", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The image is handed over in every row but the first. A missing logo in the later rows is
        // therefore the view's decision from the branding, not the lack of a picture.
        const std::optional<QImage> logo = testCase.passLogo ? std::optional(logoImage()) : std::nullopt;
        HoldingView view(BrandProfile{}, testCase.branding, logo);
        EXPECT_EQ(view.nameLabel().text().toStdString(), testCase.shownName);
        EXPECT_EQ(view.nameLabel().textFormat(), Qt::PlainText);
        EXPECT_EQ(view.holdingLineLabel().text(), QStringLiteral("Waiting for photos"));
        // A view without a logo has no logo label at all, so callers have to test the pointer.
        EXPECT_EQ(view.logoLabel() != nullptr, testCase.logoShown);
        EXPECT_EQ(view.accessibleName().toStdString(), testCase.shownName + ". Waiting for photos");
    }
}

TEST(HoldingWindowTest, TheControllerPutsAHoldingWindowOverEachOfThreeScreens)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    BrandProfile brand;
    brand.holdingLine = "The service begins soon";
    PlaybackController controller(nullptr, makeHoldingWindowFactory(platform::WindowHints::current(), *qApp), brand,
                                  platform::DisplaySleepInhibitor::current(), "Orvella is showing photos",
                                  engine::EngineStorage(platform::StorageLocations::current(), "Orvella"),
                                  std::make_shared<engine::BrandOverlayChoice>());
    // Both rounds use one controller, which shows that a later holding screen takes the new
    // branding and keeps nothing of the plain one. The branding is set before the windows are
    // shown.
    for (const bool branded : {false, true}) {
        SCOPED_TRACE(branded ? "branded" : "plain");
        controller.setBranding(branded ? namedBranding() : CustomerBranding{},
                               branded ? std::optional(logoImage()) : std::nullopt);
        controller.showHolding();
        EXPECT_EQ(controller.state(), WallState::holding);
        EXPECT_EQ(controller.screensInUse(), 3);

        // Screen names go into a set: two windows on one screen would collapse into one entry, so
        // three windows and the names A, B and C together prove one window for each screen.
        std::set<QString> covered;
        const auto windows = QApplication::topLevelWidgets();
        ASSERT_EQ(windows.size(), 3);
        for (QWidget* found : windows) {
            ASSERT_TRUE(found);
            QWidget& window = *found;
            const auto* holdingView = window.findChild<const HoldingView*>();
            ASSERT_TRUE(holdingView);
            const HoldingView& view = *holdingView;
            // The window's screen is looked up from its centre, a point well away from the edges
            // where neighbouring screens meet.
            const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
            ASSERT_TRUE(screen);
            covered.insert(screen->name());
            EXPECT_EQ(window.geometry(), screen->geometry());
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
            // It takes the pointer, to hide it, and may take the keyboard, for the wall's keys.
            EXPECT_FALSE(window.windowFlags() & (Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus));
            EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
            EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);

            const QImage grab = window.grab().toImage();
            EXPECT_EQ(grab.pixelColor(2, 2), Theme::background());
            const QLabel& line = view.holdingLineLabel();
            EXPECT_EQ(line.text(), QStringLiteral("The service begins soon"));
            // The label's own coordinates start at its corner, so it is mapped to the window
            // before it can be compared with the window's rectangle or used on the grab.
            const QRect lineRect(line.mapTo(&window, QPoint(0, 0)), line.size());
            EXPECT_TRUE(window.rect().contains(lineRect));
            // The text property alone would pass for a label that is covered or painted in the
            // ground colour. Counting pixels proves that something is visible there.
            EXPECT_GT(inkInside(grab, lineRect), 20) << "the holding line is drawn";
            const QLabel& name = view.nameLabel();
            EXPECT_EQ(name.text(), branded ? QStringLiteral("Rowan & Daughters") : QStringLiteral("Orvella"));
            const int nameTop = name.mapTo(&window, QPoint(0, 0)).y();
            EXPECT_LT(nameTop, lineRect.top());
            const QLabel* logo = view.logoLabel();
            EXPECT_EQ(logo != nullptr, branded);
            if (logo) {
                const QPoint centre = logo->mapTo(&window, logo->rect().center());
                EXPECT_EQ(grab.pixelColor(centre), QColor(30, 160, 70));
                // With the check of the name above, this fixes the order from top to bottom: logo,
                // name, holding line.
                EXPECT_LT(centre.y(), nameTop);
            }
        }
        EXPECT_EQ(covered, (std::set<QString>{"A", "B", "C"}));
        // The windows must be gone when this call returns, not merely hidden, because a hidden
        // top-level widget still appears in the list. The next round would then count more than
        // three.
        controller.closeHolding();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    }
}

TEST(ThemeTest, ButtonsDifferOnlyByTheirPaddingAndSectionLabelsAreCapitals)
{
    QPushButton prominent(QStringLiteral("Start"));
    QPushButton plain(QStringLiteral("Start"));
    OrvellaButtonStyle::apply(prominent, true);
    OrvellaButtonStyle::apply(plain, false);
    const BrandProfile brand;
    prominent.setPalette(Theme::darkPalette(brand.accent)); // as its window hands it down
    // The expected size is measured from the font the style left on the button, so the test holds
    // whatever font the machine has. What remains is the padding over both sides together: 68 by
    // 22 for the prominent button and 28 by 12 for the plain one.
    const QSize prominentText = QFontMetrics(prominent.font()).size(Qt::TextShowMnemonic, prominent.text());
    const QSize plainText = QFontMetrics(plain.font()).size(Qt::TextShowMnemonic, plain.text());
    EXPECT_EQ(prominent.sizeHint(), prominentText + QSize(68, 22));
    EXPECT_EQ(plain.sizeHint(), plainText + QSize(28, 12));

    prominent.resize(prominent.sizeHint());
    QImage grab = prominent.grab().toImage();
    // Row 3 lies in the padding above the text, so the sample meets the button's fill and no
    // letter.
    EXPECT_EQ(grab.pixelColor(grab.width() / 2, 3), brand.accent);
    plain.resize(plain.sizeHint());
    grab = plain.grab().toImage();
    // Row 0 is the border and row 3 the fill inside it, so the two samples tell outline and
    // surface apart.
    EXPECT_EQ(grab.pixelColor(plain.width() / 2, 0), Theme::hairline());
    EXPECT_EQ(grab.pixelColor(plain.width() / 2, 3), Theme::surface());

    SectionLabel label(QStringLiteral("Display style"));
    EXPECT_EQ(label.text(), QStringLiteral("DISPLAY STYLE"));
    // Qt keeps letter spacing in steps of 1/64, so 1.4 may come back as 89/64, which is 1.390625.
    // The tolerance is one such step.
    EXPECT_NEAR(label.font().letterSpacing(), 1.4, 1.0 / 64);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::textMuted());
    EXPECT_EQ(Theme::background(), QColor(0x14, 0x12, 0x10));
    EXPECT_EQ(Theme::onAccent(), QColor(0x17, 0x12, 0x09));
}

} // namespace

namespace {

// Wrapped text in a column gets the height of the lines it really takes: a short sentence in
// a wide column no gap below it, a narrowed one every line it wraps into.
TEST(ThemedLabelTest, WrappedTextTakesTheHeightOfItsLinesAtItsOwnWidth)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A window's own minimum would otherwise overrule the height it is given.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    const QString sentence = QStringLiteral("How long one photo takes to become the next, said once more so that it wraps.");
    QLabel* wide = wrappingLabel(sentence, Theme::bodyFont(), Theme::textMuted(), &column);
    QLabel* narrow = wrappingLabel(sentence, Theme::bodyFont(), Theme::textMuted(), &column);
    // The same sentence and font in both labels leaves width as the only difference: 900 for one,
    // 160 for the other.
    narrow->setMaximumWidth(160);
    layout->addWidget(wide);
    layout->addWidget(narrow);
    // As tall as the column says it needs at that width, as a parent layout makes it.
    column.resize(900, column.heightForWidth(900));
    column.show();
    // The layout places its children while events are handled, so sizes are read only after this.
    QCoreApplication::processEvents();

    const int line = QFontMetrics(Theme::bodyFont()).lineSpacing();
    const auto lines = [](const QLabel& label) {
        // The reference height comes from font metrics at the label's actual width. The 10000 is
        // only room enough that the rectangle's height does not limit the wrapping.
        return QFontMetrics(label.font()).boundingRect(QRect(0, 0, label.width(), 10000), Qt::TextWordWrap, label.text()).height();
    };
    EXPECT_EQ(wide->width(), 900);
    // The upper bound catches a label that reserves space for lines it does not need, and the next
    // check catches one that is too short.
    EXPECT_LT(wide->height(), 2 * line) << "one line, no gap below";
    EXPECT_GE(wide->height(), lines(*wide));
    EXPECT_EQ(narrow->width(), 160);
    EXPECT_GE(narrow->height(), lines(*narrow)) << "no wrapped line cut off";
    EXPECT_GT(narrow->height(), 2 * line);
}

} // namespace
