/*
 * Checks the path of an app update from its version text to the row that offers it. Version
 * parsing, the comparison with a dismissed version and the cleaning of release notes are tested
 * alone. The rest sends updater events through the driver into the row controller and looks at
 * three results: the row's state, the choices answered to the updater and the versions recorded as
 * dismissed. An offer has to come first, because later steps without a pending update are turned
 * away.
 */
#include "Orvella/Model/Update/AppUpdateUserDriver.h"
#include "Orvella/Model/Update/UpdateRowController.h"
#include "Orvella/Model/Update/UpdateVersion.h"

#include <gtest/gtest.h>

using namespace orvella;
using Kind = UpdateRowState::Kind;

namespace {

// Connects a controller and a driver to plain fields that a test can set and read. The lambdas
// capture this object's address, so a Row must stay where it was created.
struct Row {
    std::optional<std::string> stored;
    // Keeps the whole series of writes, while the field above holds just the latest, so a test can
    // see that nothing was recorded or that it happened once.
    std::vector<std::optional<std::string>> recorded;
    bool wallUp = false;
    UpdateRowController controller{[this] { return stored; },
                                   [this](const std::optional<std::string>& version) {
                                       recorded.push_back(version);
                                       stored = version;
                                   }};
    // Built from the controller, so it has to be declared after it.
    AppUpdateUserDriver driver{controller};
    std::vector<UpdateChoice> choices;

    Row() { controller.setWallUpProvider([this] { return wallUp; }); }
    UpdateRowController::Reply reply()
    {
        return [this](UpdateChoice choice) { choices.push_back(choice); };
    }
    void offer(const std::string& version, bool userInitiated = false, std::optional<std::string> notes = "Fixes.")
    {
        // Set before the offer because the driver uses it to tell a check by the user from one in
        // the background; it is cleared again once the update has been shown.
        driver.currentCheckIsUserInitiated = userInitiated;
        UpdateItem item;
        item.displayVersion = version;
        item.description = notes;
        driver.showUpdateFound(item, reply());
    }
};

} // namespace

TEST(UpdateVersionTest, ParsesReleaseNumbers)
{
    // Space around the text, a leading v and anything from - or + on are ignored. Empty or
    // non-numeric pieces drop out, so 2.x.1 becomes 2.1.0, and missing ones count as zero. A
    // fourth number is accepted but not kept; a fifth makes the text invalid. The last row holds
    // the largest signed 64-bit number, which still fits.
    const std::pair<const char*, std::optional<UpdateVersion>> cases[] = {
        {"2.1.0", UpdateVersion{2, 1, 0}},
        {" \tv2.1\t", UpdateVersion{2, 1, 0}},
        {"V2.1.0-beta", UpdateVersion{2, 1, 0}},
        {"2.1.0+57", UpdateVersion{2, 1, 0}},
        {"2.1.0-rc+57", UpdateVersion{2, 1, 0}},
        {"1.2.3.4", UpdateVersion{1, 2, 3}},
        {"1..2", UpdateVersion{1, 2, 0}},
        {"3", UpdateVersion{3, 0, 0}},
        {"1.2.3.4.5", std::nullopt},
        {"release", std::nullopt},
        {"", std::nullopt},
        {"2.x.1", UpdateVersion{2, 1, 0}},
        // A piece too large for an integer would otherwise be dropped and shift the rest.
        {"1.99999999999999999999.3", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9223372036854775807.0.1", UpdateVersion{9223372036854775807, 0, 1}},
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(UpdateVersion::parse(text), version) << text;
}

TEST(UpdateVersionTest, DismissedVersionsHideTheSameOrOlder)
{
    struct Case {
        std::optional<std::string> dismissed;
        const char* found;
        bool hidden;
    };
    // Versions are compared as parsed numbers: 2.1 hides 2.1.0, and 3.0 hides 2.9.9, but 2.0.9
    // does not hide 2.1. If either side cannot be parsed, the update is shown.
    const Case cases[] = {
        {std::nullopt, "2.0.0", false},      {"2.0.0", "2.0.0", true},  {"2.1", "2.1.0", true},
        {"V2.1.0-beta", "2.1.0+57", true},   {"2.0.9", "2.1", false},   {"1.2.3.4.5", "1.0", false},
        {"never", "0.1", false},             {"3.0", "2.9.9", true},    {"2.0", "not a version", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.found);
        EXPECT_EQ(UpdateVersion::isDismissed(testCase.found, [&] { return testCase.dismissed; }), testCase.hidden);
    }
}

TEST(ReleaseNotesTest, TagsGoTheWordsStay)
{
    // Only the tags and the outer space go; the line break between the blocks stays, and entities
    // such as &amp; are not decoded.
    EXPECT_EQ(ReleaseNotes::plainText("  <h1>New</h1>\n<p>Faster <b>export</b> &amp; more.</p> "),
              "New\nFaster export &amp; more.");
    EXPECT_EQ(ReleaseNotes::plainText("<br/><hr>"), "");
    EXPECT_EQ(ReleaseNotes::plainText(std::nullopt), "");
}

TEST(UpdateRowControllerTest, ABackgroundCheckSkipsADismissedVersionAndCheckNowShowsIt)
{
    Row row;
    row.stored = "2.0.0";
    row.offer("2.0.0");
    // The updater gets its answer at once, although the row shows nothing, so no reply is left
    // waiting.
    EXPECT_EQ(row.choices, std::vector<UpdateChoice>{UpdateChoice::dismiss});
    EXPECT_EQ(row.controller.state(), UpdateRowState::hidden());
    EXPECT_FALSE(row.controller.pendingVersion());

    row.offer("2.0.0", true, "<p>Better photos</p>");
    EXPECT_EQ(row.controller.state(), UpdateRowState::available("2.0.0", "Better photos"));
    EXPECT_FALSE(row.driver.currentCheckIsUserInitiated);
}

TEST(UpdateRowControllerTest, NotNowRecordsTheVersionAndAnswersSkipOrDismiss)
{
    Row row;
    row.offer("2.1.0");
    // Refusing a fresh offer answers skip and records the version. Once the update is ready to
    // install, the same call still records it but answers dismiss.
    row.controller.dismiss();
    EXPECT_EQ(row.choices, std::vector<UpdateChoice>{UpdateChoice::skip});
    EXPECT_EQ(row.recorded, std::vector<std::optional<std::string>>{"2.1.0"});
    EXPECT_EQ(row.controller.state(), UpdateRowState::hidden());
    row.controller.dismiss(); // nothing pending any more
    EXPECT_EQ(row.recorded.size(), 1u);

    Row ready;
    ready.offer("2.2.0");
    ready.controller.install();
    EXPECT_EQ(ready.choices, std::vector<UpdateChoice>{UpdateChoice::install});
    ready.driver.showDownloadInitiated();
    ready.driver.showDownloadDidStartExtractingUpdate();
    EXPECT_EQ(ready.controller.state(), UpdateRowState::extracting("2.2.0"));
    // The first reply was used up by install, so this stage brings a new one; that is why two
    // choices are expected in the end.
    ready.driver.showReadyToInstallAndRelaunch(ready.reply());
    EXPECT_EQ(ready.controller.state(), UpdateRowState::readyToInstall("2.2.0"));
    ready.controller.dismiss();
    EXPECT_EQ(ready.choices, (std::vector<UpdateChoice>{UpdateChoice::install, UpdateChoice::dismiss}));
    EXPECT_EQ(ready.recorded, std::vector<std::optional<std::string>>{"2.2.0"});
}

TEST(UpdateRowControllerTest, AFailedOrAbandonedInstallIsNotADismissal)
{
    Row row;
    row.offer("2.1.0");
    row.controller.install();
    row.driver.showDownloadInitiated();
    row.driver.showUpdaterError({UpdaterError::Kind::installFailed, "The downloaded update didn’t pass its checks."});
    // The updater closes its session after the error, but the message has to stay until the user
    // dismisses it.
    row.driver.dismissUpdateInstallation();
    EXPECT_TRUE(row.recorded.empty());
    EXPECT_EQ(row.controller.state(), UpdateRowState::failed("The downloaded update didn’t pass its checks."));
    row.controller.dismiss(); // the user closes the failure
    EXPECT_TRUE(row.recorded.empty());
    EXPECT_EQ(row.controller.state(), UpdateRowState::hidden());

    Row abandoned;
    abandoned.offer("2.1.0");
    // Ended by the updater, not by the user: the open reply is answered with dismiss, yet no
    // version is recorded.
    abandoned.driver.dismissUpdateInstallation();
    EXPECT_TRUE(abandoned.recorded.empty());
    EXPECT_EQ(abandoned.choices, std::vector<UpdateChoice>{UpdateChoice::dismiss});
    // So the next background check offers it again.
    abandoned.offer("2.1.0");
    EXPECT_EQ(abandoned.controller.state().kind, Kind::available);
}

TEST(UpdateRowControllerTest, AnUpdateFoundWhileTheWallIsUpShowsOnceItIsDown)
{
    Row row;
    row.wallUp = true;
    row.offer("2.1.0");
    EXPECT_EQ(row.controller.state(), UpdateRowState::hidden());
    // The reply is kept unanswered while the row is hidden, so the offer is still open when the
    // wall comes down.
    EXPECT_TRUE(row.controller.hasUpdateReply());
    EXPECT_TRUE(row.choices.empty());
    row.wallUp = false;
    // Changing the flag does nothing by itself; the controller asks for it again when told that
    // the wall has changed.
    row.controller.wallStateChanged();
    EXPECT_EQ(row.controller.state(), UpdateRowState::available("2.1.0", "Fixes."));
    row.wallUp = true;
    row.controller.wallStateChanged();
    EXPECT_EQ(row.controller.state(), UpdateRowState::hidden());
}

TEST(UpdateRowControllerTest, DownloadProgressFollowsTheBytes)
{
    Row row;
    row.offer("2.1.0");
    row.controller.install();
    row.driver.showDownloadInitiated();
    EXPECT_EQ(row.controller.state(), UpdateRowState::downloading("2.1.0", std::nullopt));
    row.driver.showDownloadDidReceiveData(500); // the size never came: indeterminate
    EXPECT_EQ(row.controller.state(), UpdateRowState::downloading("2.1.0", std::nullopt));
    // The announced size starts the count afresh: 250 of 1000 gives 0.25, whereas keeping the
    // earlier 500 bytes would give 0.75.
    row.driver.showDownloadDidReceiveExpectedContentLength(1000);
    row.driver.showDownloadDidReceiveData(250);
    EXPECT_EQ(row.controller.state(), UpdateRowState::downloading("2.1.0", 0.25));
    // The total is now 2250 of 1000 bytes, and the fraction is capped at 1.0.
    row.driver.showDownloadDidReceiveData(2000);
    EXPECT_EQ(row.controller.state(), UpdateRowState::downloading("2.1.0", 1.0));

    Row idle;
    // Nothing was offered on this row, so there is no version to show, and the reply is answered
    // with dismiss.
    idle.driver.showReadyToInstallAndRelaunch(idle.reply());
    EXPECT_EQ(idle.choices, std::vector<UpdateChoice>{UpdateChoice::dismiss});
    EXPECT_EQ(idle.controller.state(), UpdateRowState::hidden());
}
