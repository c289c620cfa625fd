/*
 * Drives the export sheet through its configuring, exporting, failed and finished states and
 * checks the texts, buttons and colours it shows. Each test builds a real ExportBundleViewModel
 * over an environment of lambdas from Fake, so destination checks, size estimates and writes give
 * answers the test chose. A destination reaches the model directly or through the sheet's chooser,
 * and a click on Export then runs the fake write away from the test's thread. The lambdas read the
 * Fake each time they are called, so it has to outlive the model and the sheet, and the tests
 * declare it first.
 */
#include "InterfaceTestSupport.h"
#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/ExportBundleSheet.h"
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"
#include "Orvella/Interface/Views/ElidedLabel.h"
#include "Orvella/Model/CountText.h"
#include "Orvella/Model/Export/ExportBundleViewModel.h"
#include "Orvella/Model/Export/ExportWrites.h"
#include "Orvella/Model/Library/FolderChooser.h"
#include "support/TestItemIds.h"

#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <future>

using testing_support::freshItemId;

using namespace orvella;
namespace fs = std::filesystem;
using engine::BundleWriteResult;
using Stage = ExportBundleViewModel::Stage;

namespace {

// The shell's accent the main view hands the sheet.
const QColor testAccent = QColor::fromRgb(200, 161, 90);

struct Fake {
    std::optional<fs::path> payload = fs::path("/resources/PortablePlayer");
    bool destinationExists = true;
    // Empty until a test fills it, and calling an empty std::function throws, so a test that
    // clicks an enabled Export sets this first.
    std::function<BundleWriteResult(const OrvellaExportEnvironment::ProgressFunction&, const ExportCancellation&)> write;

    OrvellaExportEnvironment environment()
    {
        OrvellaExportEnvironment environment;
        environment.inspect = [this](const fs::path& folder) {
            // One flag answers both yes-or-no questions about the folder. The free space is 3 ×
            // 2^30 = 3221225472 bytes, past what a 32-bit int holds, hence the cast before the
            // shift.
            return engine::BundleDestinationInfo(folder.string(), destinationExists, destinationExists,
                                                 std::int64_t(3) << 30, "vfat");
        };
        environment.replacementNotice = [](const fs::path&, const std::string&) { return std::optional<std::string>(); };
        environment.estimate = [](const std::vector<fs::path>& sources, bool, const std::optional<fs::path>&) {
            engine::BundleSizeEstimate estimate;
            estimate.imageCount = std::int64_t(sources.size());
            // 1.5 MiB a photo, whatever the paths: two photos give 3145728 bytes and none give 0,
            // so a test can work out the size text from its item count.
            estimate.derivativeBytes = 1536 * 1024 * std::int64_t(sources.size());
            return estimate;
        };
        environment.write = [this](const engine::BundleWriteRequest&, const auto& progress, const auto& cancellation) {
            return write(progress, cancellation);
        };
        environment.locatePlayerPayload = [this] { return payload; };
        environment.clearQuarantine = [](const fs::path&) {};
        environment.beginDestinationAccess = [](const fs::path&) { return std::function<void()>(); };
        return environment;
    }
};

// Builds `count` photos with made-up paths, /photos/p0.jpg onwards, each with a fresh id and its
// index as the last argument. A count of 0 gives an empty list, the case with nothing to export.
ExportSnapshot snapshot(int count)
{
    std::vector<engine::ImageItem> items;
    for (int index = 0; index < count; ++index)
        items.emplace_back(freshItemId(), fs::path("/photos/p" + std::to_string(index) + ".jpg"), "", index);
    return {std::move(items), EnginePlan(ShellConfig::defaults(BrandProfile{}), BrandProfile{}), CustomerBranding{}, std::nullopt, "Orvella", "2.1.0"};
}

// Answers the chooser as the test says.
struct AnsweringChooser final : FolderChooser {
    // Empty stands for a cancelled chooser. It is read at each call, so a test can change it
    // between two clicks.
    std::optional<fs::path> answer;
    std::optional<fs::path> choose(const FolderChooserRequest& request) override
    {
        EXPECT_EQ(request.message, "Choose where to copy the slideshow — a USB stick or any folder.");
        EXPECT_EQ(request.kind, FolderChooserRequest::Kind::folder);
        return answer;
    }
};

TEST(ExportBundleSheetTest, ConfiguringShowsTheSizeTheDestinationAndItsWarnings)
{
    // The default locale belongs to the whole process and affects how numbers are written. It is
    // set before the model and sheet exist and set to C again at the end, so en_US doesn't reach
    // later tests.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    struct Case {
        const char* name;
        int items;
        bool player;
        QString subtitle;
    };
    for (const Case& testCase : {Case{"two photos", 2, true, "2 photos, copied to a stick that plays anywhere."},
                                 Case{"one photo", 1, true, "1 photo, copied to a stick that plays anywhere."},
                                 Case{"none, no player", 0, false, "0 photos, copied to a stick that plays anywhere."}}) {
        SCOPED_TRACE(testCase.name);
        Fake fake;
        // Without a payload locatePlayerPayload answers nullopt, which should bring up the missing
        // player warning exactly once. It is cleared before the model is built, so the model can't
        // have seen the old value.
        if (!testCase.player)
            fake.payload.reset();
        ExportBundleViewModel model(snapshot(testCase.items), fake.environment());
        ExportBundleSheet sheet(model, nullptr, testAccent, [] {});
        sheet.show();
        EXPECT_EQ(sheet.width(), 440);
        EXPECT_EQ(sheet.subtitleLabel().text(), testCase.subtitle);
        EXPECT_EQ(sheet.destinationLabel().text(), QStringLiteral("Choose a destination…"));
        EXPECT_EQ(sheet.destinationLabel().palette().color(QPalette::WindowText), Theme::textMuted());
        EXPECT_FALSE(sheet.exportButton().isEnabled());
        const QStringList texts = sheet.shownTexts();
        EXPECT_TRUE(texts.contains(QStringLiteral("About ") + QString::fromStdString(ByteCountText::format(
                                                                  1536 * 1024 * std::int64_t(testCase.items)))));
        // Free space is known only for a chosen folder, and none is chosen in this test.
        EXPECT_FALSE(texts.filter(QStringLiteral("free on that destination")).size());
        EXPECT_EQ(texts.filter(QStringLiteral("No player is available")).size(), testCase.player ? 0 : 1);
        if (testCase.items == 2)
            orvella_testing::keepGrab(sheet.grab().toImage(), QStringLiteral("export-configuring"));
    }
    QLocale::setDefault(QLocale::c());
}

// Export looks as unavailable as it is: drawn at a third of its strength over the sheet while
// there is no destination, the destination is gone, or there is nothing to export.
TEST(ExportBundleSheetTest, ExportIsDimmedWhileItCannotExport)
{
    // Reads the brightest pixel in the button's area as the sum of its channels, from a fresh grab
    // each time, so it reflects the sheet's state at the call.
    const auto look = [](ExportBundleSheet& sheet) {
        return orvella_testing::brightestOf(sheet.grab().toImage(), sheet, sheet.exportButton());
    };
    const int ground = orvella_testing::brightness(Theme::background());
    Fake fake;
    ExportBundleViewModel model(snapshot(2), fake.environment());
    ExportBundleSheet sheet(model, nullptr, testAccent, [] {});
    sheet.show();
    // The enabled state is asserted before each reading, as a brightness taken in the wrong state
    // would make the comparison at the end meaningless.
    ASSERT_FALSE(sheet.exportButton().isEnabled());
    const int withoutDestination = look(sheet);
    model.setDestination(fs::path("/media/ann/STICK"));
    ASSERT_TRUE(sheet.exportButton().isEnabled());
    const int ready = look(sheet);
    // The accent sums to 200 + 161 + 90 = 451. Equality means the button is painted at full
    // strength and nothing on it, its title included, is brighter than the accent.
    EXPECT_EQ(ready, orvella_testing::brightness(testAccent));
    // The flag changes first, because destinationChanged() is what makes the model look at the
    // folder again.
    fake.destinationExists = false;
    model.destinationChanged();
    ASSERT_FALSE(sheet.exportButton().isEnabled());
    const int destinationGone = look(sheet);

    ExportBundleViewModel empty(snapshot(0), fake.environment());
    // Both models share this Fake. The folder has to exist again before the empty model inspects
    // it, so that the lack of photos is the only thing holding Export back.
    fake.destinationExists = true;
    empty.setDestination(fs::path("/media/ann/STICK"));
    ExportBundleSheet emptySheet(empty, nullptr, testAccent, [] {});
    emptySheet.show();
    ASSERT_FALSE(emptySheet.exportButton().isEnabled());
    const int nothingToExport = look(emptySheet);

    // Mixes ground and full strength by the opacity. With a ground of 61 and an opacity of 0.4,
    // say, it gives 61 + 0.4 × (451 − 61) = 217. The tolerance of 6 covers rounding in the three
    // channels.
    const double dimmed = ground + OrvellaButtonStyle::disabledOpacity * (ready - ground);
    for (const int disabled : {withoutDestination, destinationGone, nothingToExport})
        EXPECT_NEAR(disabled, dimmed, 6);
}

TEST(ExportBundleSheetTest, TheChooserSetsTheDestinationAndAMissingFolderBlocksExport)
{
    Fake fake;
    ExportBundleViewModel model(snapshot(3), fake.environment());
    auto chooser = std::make_shared<AnsweringChooser>();
    ExportBundleSheet sheet(model, chooser, testAccent, [] {});
    sheet.chooseButton().click();
    EXPECT_EQ(model.destination(), std::nullopt) << "a cancelled chooser changes nothing";
    // The name looks like markup on purpose: the label shows the last path component, and as plain
    // text the tag and the ampersand appear literally.
    chooser->answer = fs::path("/media/<b>Rowan & Sons");
    sheet.chooseButton().click();
    EXPECT_EQ(sheet.destinationLabel().text(), QStringLiteral("<b>Rowan & Sons"));
    EXPECT_EQ(sheet.destinationLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.destinationLabel().palette().color(QPalette::WindowText), Theme::textPrimary());
    EXPECT_TRUE(sheet.exportButton().isEnabled());
    EXPECT_TRUE(sheet.shownTexts().contains(QString::fromStdString(ByteCountText::format(std::int64_t(3) << 30)) +
                                            QStringLiteral(" free on that destination")));

    fake.destinationExists = false;
    model.destinationChanged();
    // The texts are collected after destinationChanged(), since the list is a copy that doesn't
    // follow the sheet. The warning should have taken the place of the free space line.
    const QStringList texts = sheet.shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("That folder doesn’t exist. Choose another destination.")));
    EXPECT_TRUE(texts.filter(QStringLiteral("free on that destination")).isEmpty());
    EXPECT_FALSE(sheet.exportButton().isEnabled());
}

TEST(ExportBundleSheetTest, ExportingShowsProgressAndStopEndsInTheFailedBlock)
{
    Fake fake;
    // Four one-shot signals keep the two threads in step: firstSent and secondSent tell the test
    // that a report has gone out, proceed and release let the write go on. The checks in between
    // therefore always meet a write that is standing still.
    std::promise<void> firstSent;
    std::promise<void> secondSent;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> proceed;
    std::shared_future<void> next = proceed.get_future().share();
    // The futures are shared ones because std::function needs a copyable lambda, which a plain
    // std::future would prevent. The promises are captured by reference, so the write must end
    // before this test returns; a second run would throw at set_value.
    fake.write = [&, gate, next](const auto& progress, const ExportCancellation& cancellation) {
        progress({engine::BundleWritePhase::scanning, 0, 0, std::nullopt});
        firstSent.set_value();
        next.wait();
        progress({engine::BundleWritePhase::writingDerivatives, 12, 240, std::string("<i>Mum</i>.jpg")});
        secondSent.set_value();
        gate.wait();
        // Stop is clicked before the gate opens, so the cancellation must be visible by now.
        EXPECT_TRUE(cancellation.isCancelled());
        return BundleWriteResult::failure(engine::BundleWriteErrorCode::cancelled, "", {});
    };
    ExportBundleViewModel model(snapshot(240), fake.environment());
    int closes = 0;
    ExportBundleSheet sheet(model, nullptr, testAccent, [&closes] { ++closes; });
    sheet.show();
    model.setDestination(fs::path("/media/stick"));
    sheet.exportButton().click();
    firstSent.get_future().wait();
    // The wait proves only that the report was sent. Handling this thread's pending events lets it
    // reach the sheet before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.subtitleLabel().text(), QStringLiteral("Copying the slideshow. You can stop at any time."));
    // A maximum of 0 is how QProgressBar shows a busy bar with no percentage.
    EXPECT_EQ(sheet.progressBar().maximum(), 0) << "indeterminate while the total is unknown";
    EXPECT_TRUE(sheet.shownTexts().contains(QStringLiteral("Looking through the photos…")));
    EXPECT_TRUE(sheet.shownTexts().filter(QStringLiteral(" of ")).isEmpty());
    EXPECT_FALSE(sheet.cancelButton().isVisibleTo(&sheet));

    proceed.set_value();
    secondSent.get_future().wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.progressBar().maximum(), 1000);
    // 12 of 240 files is 0.05, which on a scale of 1000 is 50.
    EXPECT_EQ(sheet.progressBar().value(), 50);
    EXPECT_TRUE(sheet.shownTexts().contains(QStringLiteral("12 of 240 — <i>Mum</i>.jpg")));
    orvella_testing::keepGrab(sheet.grab().toImage(), QStringLiteral("export-exporting"));

    // The write hears Stop only between two files, seconds away during a long video: the
    // sheet says at once that it was heard.
    sheet.stopButton().click();
    // No events are processed between the click and this check, so the text has to change within
    // the click itself.
    EXPECT_TRUE(sheet.shownTexts().contains(QStringLiteral("Stopping…")));
    EXPECT_FALSE(sheet.stopButton().isEnabled());
    EXPECT_EQ(model.stage(), Stage::exporting) << "the write is still running";
    release.set_value();
    // The checks below follow without processing events, so they rely on this wait to bring the
    // outcome to the model and the sheet as well as to end the write.
    ExportWrites::waitForIdle();
    EXPECT_EQ(model.stage(), Stage::failed);
    EXPECT_EQ(sheet.subtitleLabel().text(), QStringLiteral("The export didn’t finish."));
    EXPECT_TRUE(sheet.shownTexts().contains(QStringLiteral("Export cancelled. Nothing was left behind.")));
    orvella_testing::keepGrab(sheet.grab().toImage(), QStringLiteral("export-failed"));
    sheet.closeButton().click();
    EXPECT_EQ(closes, 1);
}

TEST(ExportBundleSheetTest, FinishedShowsTheSummaryAndWhereItWasSaved)
{
    Fake fake;
    // Returns at once without reporting progress, so the sheet must reach its finished state from
    // the result alone.
    fake.write = [](const auto&, const auto&) {
        BundleWriteResult counters;
        counters.itemsWritten = 2;
        counters.assetBytesWritten = 2048;
        return BundleWriteResult::success("/media/stick/Slideshow", false, counters);
    };
    ExportBundleViewModel model(snapshot(2), fake.environment());
    int closes = 0;
    ExportBundleSheet sheet(model, nullptr, testAccent, [&closes] { ++closes; });
    // The destination comes before the click, because click() does nothing on a disabled button.
    // The sheet is never shown here; clicks and grabs work on a hidden widget too.
    model.setDestination(fs::path("/media/stick"));
    sheet.exportButton().click();
    ExportWrites::waitForIdle();
    ASSERT_EQ(model.stage(), Stage::finished);
    EXPECT_EQ(sheet.subtitleLabel().text(), QStringLiteral("Ready. The stick will play this slideshow on its own."));
    const QStringList texts = sheet.shownTexts();
    // The expected lines come from the model, so this checks that the sheet shows them all, not
    // how they are worded.
    for (const std::string& line : model.summaryLines())
        EXPECT_TRUE(texts.contains(QString::fromStdString(line)));
    // Asserted because the next line dereferences the optional.
    ASSERT_TRUE(model.finishedDestinationText());
    EXPECT_TRUE(texts.contains(QString::fromStdString(*model.finishedDestinationText())));
    orvella_testing::keepGrab(sheet.grab().toImage(), QStringLiteral("export-finished"));
    sheet.doneButton().click();
    EXPECT_EQ(closes, 1);
}

} // namespace
