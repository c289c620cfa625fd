/*
 * Checks that the update row turns each updater state into its texts, and that the widget follows
 * its controller and answers through it. The first test needs no window: it asks the view's static
 * mapping for the content of hand-made states. The other two put the row into a real bar, give the
 * controller the calls an updater would make, let Qt process its events, and then read labels,
 * buttons and sizes. The dismissed version lives beside the controller in a small struct, so a
 * test can read what was stored.
 */
#include "InterfaceTestSupport.h"
#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/ElidedLabel.h"
#include "Orvella/Interface/Views/UpdateRowView.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace orvella;

namespace {

// The controller's two callbacks capture this struct's address, so a Row must stay where it was
// built: a copy would go on reading and writing the first one's field. The dismissed version is
// declared before the controller, so it exists before and after it.
struct Row {
    std::optional<std::string> dismissed;
    UpdateRowController controller{[this] { return dismissed; },
                                   [this](const std::optional<std::string>& version) { dismissed = version; }};
};

TEST(UpdateRowViewTest, EachStateHasItsTexts)
{
    struct Case {
        const char* name;
        UpdateRowState state;
        QString eyebrow;
        QString headline;
        QString detail;
        bool indeterminate;
        bool actions;
        QString action;
    };
    // Progress without a known size (nullopt) is indeterminate, while 0.5 is not. The tags in the
    // release notes are expected back letter for letter, since the mapping neither strips nor
    // interprets them.
    const Case cases[] = {
        {"available", UpdateRowState::available("2.4.0", "<b>Faster</b> start-up"), "UPDATE AVAILABLE", "Version 2.4.0",
         "<b>Faster</b> start-up", false, true, "Install and restart"},
        {"downloading, size unknown", UpdateRowState::downloading("2.4.0", std::nullopt), "UPDATE AVAILABLE",
         "Downloading version 2.4.0…", "", true, false, ""},
        {"downloading", UpdateRowState::downloading("2.4.0", 0.5), "UPDATE AVAILABLE", "Downloading version 2.4.0…", "",
         false, false, ""},
        {"extracting", UpdateRowState::extracting("2.4.0"), "UPDATE AVAILABLE", "Preparing version 2.4.0…", "", true,
         false, ""},
        {"ready", UpdateRowState::readyToInstall("2.4.0"), "UPDATE AVAILABLE", "Version 2.4.0 is ready", "", false, true,
         "Restart now"},
        {"failed", UpdateRowState::failed("The update couldn't be checked."), "UPDATE", "The update couldn't be checked.",
         "", false, false, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto content = UpdateRowView::content(row.state);
        // The content is dereferenced right below, so a state without any must end the test here.
        ASSERT_TRUE(content);
        EXPECT_EQ(content->eyebrow, row.eyebrow);
        EXPECT_EQ(content->headline, row.headline);
        EXPECT_EQ(content->detail, row.detail);
        EXPECT_EQ(content->isIndeterminate, row.indeterminate);
        EXPECT_EQ(content->showsActions, row.actions);
        EXPECT_EQ(content->actionTitle, row.action);
    }
    // A hidden row has no content at all, which differs from content with blank texts.
    EXPECT_FALSE(UpdateRowView::content(UpdateRowState::hidden()));
}

// The banner at the top of a bar of the given size, shown.
struct ShownBanner {
    explicit ShownBanner(QSize size)
    {
        auto* column = new QVBoxLayout(&bar);
        banner = new UpdateRowView(row.controller, &bar);
        column->addWidget(banner);
        // The stretch takes the spare height of the bar, so the row stays at the top with the
        // height it asks for and the size checks mean something.
        column->addStretch(1);
        bar.setPalette(Theme::darkPalette(QColor::fromRgb(200, 161, 90)));
        bar.resize(size);
        bar.show();
    }
    // Members are destroyed in reverse order: the bar goes first and takes the row widget, its
    // child, with it, while the controller that the widget refers to still exists.
    Row row;
    QWidget bar;
    UpdateRowView* banner = nullptr;
};

TEST(UpdateRowViewTest, TheBannerFollowsTheControllerAndAnswersThroughIt)
{
    ShownBanner shown({700, 200});
    Row& row = shown.row;
    QWidget& bar = shown.bar;
    UpdateRowView* banner = shown.banner;
    EXPECT_FALSE(banner->isVisible()) << "a hidden row takes no space";

    bool replied = false;
    row.controller.updateFound("2.4.0", std::string("<b>Faster</b> start-up and a much longer list of changes that "
                                                    "runs on and on well past what two lines of the banner can hold, because the release "
                                                    "notes of this version describe every change in great detail, one "
                                                    "after another, with no end in sight for a long while yet"),
                               true, [&replied](UpdateChoice) { replied = true; });
    // Showing the row changes the layout through posted events; without this, the sizes below
    // could be those from before the update was found.
    QCoreApplication::processEvents();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->headlineLabel().text(), QStringLiteral("Version 2.4.0"));
    EXPECT_EQ(banner->detailLabel().textFormat(), Qt::PlainText);
    const QStringList lines = banner->detailLabel().shownLines();
    ASSERT_EQ(lines.size(), 2) << "long notes are cut to two lines";
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    EXPECT_TRUE(banner->actionButton().isVisible());
    EXPECT_TRUE(banner->notNowButton().isVisible());
    // The long notes must neither squeeze nor stretch the button: it keeps the width its own text
    // asks for.
    EXPECT_EQ(banner->actionButton().width(), banner->actionButton().sizeHint().width());
    EXPECT_GE(banner->detailLabel().height(), 2 * banner->detailLabel().fontMetrics().height());
    orvella_testing::keepGrab(bar.grab().toImage(), QStringLiteral("update-banner-available"));


    // The window hides it while the wall is up, whatever the row says.
    banner->setVisible(false);
    EXPECT_FALSE(banner->isVisible());
    banner->setVisible(true);
    EXPECT_TRUE(banner->isVisible());

    // One click has three effects, checked in turn: the updater's reply is called, the version is
    // stored as dismissed, and the row hides itself.
    banner->notNowButton().click();
    EXPECT_TRUE(replied);
    EXPECT_EQ(row.dismissed, "2.4.0");
    EXPECT_FALSE(banner->isVisible());

    row.controller.downloadStep(std::nullopt);
    row.controller.readyStep([](UpdateChoice) {});
}

// The reason an update failed is one sentence of the updater's; cut on one line, it could not
// be read at all. It wraps instead, in a bar as narrow as the window's.
TEST(UpdateRowViewTest, AFailedUpdateIsReadWhole)
{
    ShownBanner shown({520, 300});
    Row& row = shown.row;
    UpdateRowView* banner = shown.banner;
    const QString reason = QStringLiteral("The update couldn't be downloaded because the connection to the update "
                                          "server was closed before the whole archive arrived. Try again later.");
    row.controller.failureStep(reason.toStdString());
    QCoreApplication::processEvents();
    ASSERT_TRUE(banner->isVisible());
    const QLabel& headline = banner->headlineLabel();
    EXPECT_EQ(headline.text(), reason);
    // The height of 10000 leaves the text free to wrap, so the result is the height the whole
    // sentence takes at the label's present width. The next check shows that this is more than one
    // line, as otherwise the test would prove nothing about wrapping.
    const QRect needed = headline.fontMetrics().boundingRect(QRect(0, 0, headline.width(), 10000), Qt::TextWordWrap, reason);
    EXPECT_GT(needed.height(), headline.fontMetrics().height()) << "more than one line at this width";
    EXPECT_GE(headline.height(), needed.height());
    EXPECT_LE(headline.geometry().bottom(), banner->height());
    orvella_testing::keepGrab(shown.bar.grab().toImage(), QStringLiteral("update-banner-failed"));
}

} // namespace
