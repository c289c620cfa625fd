/*
 * Drives the export sheet's model from choosing a destination to the closing message, with a fake
 * environment in place of the disk. The model takes a snapshot of items and plan, estimates the
 * size, inspects the destination and hands a request to ExportWrites, which runs the write on
 * another thread and one at a time. Progress and results come back on the main thread, so the
 * tests call waitForIdle or cancelAllAndWait before they read the outcome. Other cases cover
 * stopping, closing the sheet during a write, and the pure helpers for playback and summary.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/Export/ExportBundleViewModel.h"
#include "Orvella/Model/Export/ExportWrites.h"
#include "support/TestItemIds.h"

#include <QLocale>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using testing_support::freshItemId;

using namespace orvella;
namespace fs = std::filesystem;
using engine::BundleWriteErrorCode;
using engine::BundleWriteResult;
using Stage = ExportBundleViewModel::Stage;

namespace {

// Records what the model asks of its environment; the write is the test's.
struct FakeEnvironment {
    // Resetting this makes the model export media only, without a player.
    std::optional<fs::path> payload = fs::path("/resources/PortablePlayer");
    // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
    engine::BundleDestinationInfo info{"/media/stick", true, true, std::int64_t(1) << 40, "vfat"};
    std::optional<std::string> notice;
    std::vector<std::optional<fs::path>> estimatedPlayers;
    std::vector<bool> estimatedOriginals;
    std::vector<fs::path> cleared;
    int accessesBegun = 0;
    // Atomic because the access may be closed on a different thread from the one that reads the
    // count.
    std::atomic<int> accessesEnded = 0;
    std::optional<engine::BundleWriteRequest> lastRequest;
    // Must be set before a test starts an export that gets as far as writing, as calling an empty
    // std::function throws.
    std::function<BundleWriteResult(const engine::BundleWriteRequest&,
                                    const OrvellaExportEnvironment::ProgressFunction&, const ExportCancellation&)>
        write;

    // The callbacks hold a pointer to this fake, so it has to outlive the model and any write
    // still running. Tests declare it before the model and wait for the writes to end before it
    // goes out of scope.
    OrvellaExportEnvironment environment()
    {
        OrvellaExportEnvironment live;
        // Echoes the folder that was asked about and keeps the other facts from info, so one fake
        // can stand for any destination.
        live.inspect = [this](const fs::path& folder) {
            auto facts = info;
            facts.path = folder.string();
            return facts;
        };
        live.replacementNotice = [this](const fs::path&, const std::string& name) {
            EXPECT_EQ(name, "Slideshow");
            return notice;
        };
        // Records the arguments and returns simple sums: two sources give 552,000 derivative
        // bytes, and a player adds 1000, which lets a test see whether the player was counted.
        live.estimate = [this](const std::vector<fs::path>& sources, bool originals, const std::optional<fs::path>& player) {
            estimatedOriginals.push_back(originals);
            estimatedPlayers.push_back(player);
            engine::BundleSizeEstimate estimate;
            estimate.imageCount = std::int64_t(sources.size());
            estimate.derivativeBytes = 276'000 * std::int64_t(sources.size());
            estimate.playerBytes = player ? 1000 : 0;
            return estimate;
        };
        // Looks up write when it is called, not when the environment is built, so a test may
        // assign it at either moment.
        live.write = [this](const engine::BundleWriteRequest& request, const auto& progress, const auto& cancellation) {
            return write(request, progress, cancellation);
        };
        live.locatePlayerPayload = [this] { return payload; };
        live.clearQuarantine = [this](const fs::path& bundle) { cleared.push_back(bundle); };
        // The returned function closes the access. Tests compare the two counters to see that an
        // access once begun is ended exactly once, whatever the outcome.
        live.beginDestinationAccess = [this](const fs::path&) {
            ++accessesBegun;
            return std::function<void()>([this] { ++accessesEnded; });
        };
        return live;
    }
};

// The two items match the default of someItems, and 1024 bytes show up as "1 KB" in the summary.
BundleWriteResult succeeded(std::int64_t items = 2)
{
    BundleWriteResult counters;
    counters.itemsWritten = items;
    counters.assetBytesWritten = 1024;
    return BundleWriteResult::success("/media/stick/Slideshow", false, counters);
}

std::vector<engine::ImageItem> someItems(int count = 2)
{
    std::vector<engine::ImageItem> items;
    for (int index = 0; index < count; ++index)
        items.emplace_back(freshItemId(), fs::path("/photos/p" + std::to_string(index) + ".jpg"), "", index);
    return items;
}

// Goes through a real EnginePlan, so the export sees resolved values. The last field is the app
// version that must reappear in the write request.
ExportSnapshot exportSnapshot(std::vector<engine::ImageItem> items = someItems(), ShellConfig config = ShellConfig::defaults(BrandProfile{}))
{
    return {std::move(items), EnginePlan(config, BrandProfile{}), CustomerBranding{}, std::nullopt, "Orvella", "2.1.0"};
}

// Counts are grouped by Qt's default locale, so a text such as "1,234" needs en_US. The destructor
// sets the C locale rather than whatever was the default before, so guards should not be nested.
class EnglishDefaultLocale {
public:
    EnglishDefaultLocale() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    ~EnglishDefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(ExportBundleViewModelTest, OpensWithoutDestinationWithTheEstimateReady)
{
    FakeEnvironment fake;
    ExportBundleViewModel model(exportSnapshot(), fake.environment());
    EXPECT_FALSE(model.canExport());
    EXPECT_EQ(model.destinationInfo(), std::nullopt);
    EXPECT_EQ(model.capacity(), ExportCapacityAssessment::ok());
    // The estimate does not depend on a destination and is ready as soon as the constructor
    // returns.
    EXPECT_EQ(model.estimate().imageCount, 2);
    EXPECT_EQ(fake.estimatedOriginals.back(), true);
    EXPECT_EQ(fake.estimatedPlayers.back(), fake.payload);
    EXPECT_EQ(model.phaseLabel(), "Preparing…");
    EXPECT_EQ(model.destinationName(), std::nullopt);

    // The trailing slash matters: std::filesystem gives such a path an empty filename, yet the
    // name shown has to be "stick".
    model.setDestination(fs::path("/media/stick/"));
    EXPECT_EQ(model.destinationName(), "stick");
    EXPECT_TRUE(model.canExport());
    // Clearing the destination must also drop its inspected facts, or the sheet would go on
    // describing a folder that is no longer chosen.
    model.setDestination(std::nullopt);
    EXPECT_FALSE(model.canExport());
    EXPECT_EQ(model.destinationInfo(), std::nullopt);
}

TEST(ExportBundleViewModelTest, ExportStaysDisabledUntilItCanWork)
{
    FakeEnvironment missing;
    missing.info.exists = false;
    missing.info.isWritable = false;
    ExportBundleViewModel gone(exportSnapshot(), missing.environment());
    gone.setDestination(fs::path("/media/gone"));
    EXPECT_EQ(gone.capacity().severity, ExportCapacitySeverity::blocked);
    EXPECT_EQ(gone.capacity().messages,
              std::vector<std::string>{"That folder doesn’t exist. Choose another destination."});
    EXPECT_FALSE(gone.canExport());
    // startExport has to check the conditions itself and not rely on a disabled button: the stage
    // stays at configuring and no access is begun.
    gone.startExport();
    EXPECT_EQ(gone.stage(), Stage::configuring);
    EXPECT_EQ(missing.accessesBegun, 0);

    FakeEnvironment fake;
    fake.notice = "This replaces the slideshow already on FAMILY.";
    // With no items the destination is fine but the export stays disabled. The replacement notice
    // appears all the same, since it depends on the folder and not on the items.
    ExportBundleViewModel empty(exportSnapshot({}), fake.environment());
    empty.setDestination(fs::path("/media/FAMILY"));
    EXPECT_EQ(empty.replaceNotice(), fake.notice);
    EXPECT_FALSE(empty.canExport());
}

TEST(ExportBundleViewModelTest, MediaOnlyWithoutAPlayerAndNothingCleared)
{
    FakeEnvironment fake;
    // Without a payload the estimate must be asked for with no player, and the request must carry
    // the mediaOnly flavor.
    fake.payload.reset();
    fake.write = [&](const auto& request, const auto&, const auto&) {
        fake.lastRequest = request;
        return succeeded();
    };
    ExportBundleViewModel model(exportSnapshot(), fake.environment());
    EXPECT_FALSE(model.includesPlayer());
    EXPECT_EQ(fake.estimatedPlayers.back(), std::nullopt);
    EXPECT_EQ(fake.estimatedOriginals.back(), true);
    EXPECT_EQ(model.estimate().playerBytes, 0);
    model.setDestination(fs::path("/media/stick"));
    model.startExport();
    // The write runs off the main thread, so stage and lastRequest can be read reliably just after
    // this wait.
    ExportWrites::waitForIdle();
    ASSERT_EQ(model.stage(), Stage::finished);
    ASSERT_TRUE(fake.lastRequest);
    EXPECT_EQ(fake.lastRequest->flavor, engine::BundleFlavor::mediaOnly);
    EXPECT_EQ(fake.lastRequest->playerPayloadDirectory, std::nullopt);
    EXPECT_EQ(fake.lastRequest->bundleFolderName, "Slideshow");
    EXPECT_EQ(fake.lastRequest->title, "Slideshow");
    EXPECT_EQ(fake.lastRequest->appVersion, "2.1.0");
    EXPECT_EQ(fake.lastRequest->sourceFiles.size(), 2u);
    // Quarantine is cleared for bundles that carry a player; the second half of the test expects
    // exactly the finished bundle's folder there.
    EXPECT_TRUE(fake.cleared.empty());

    FakeEnvironment withPlayer;
    withPlayer.write = [&](const auto& request, const auto&, const auto&) {
        withPlayer.lastRequest = request;
        return succeeded();
    };
    ExportBundleViewModel full(exportSnapshot(), withPlayer.environment());
    full.setDestination(fs::path("/media/stick"));
    full.startExport();
    ExportWrites::waitForIdle();
    ASSERT_EQ(full.stage(), Stage::finished);
    EXPECT_EQ(withPlayer.lastRequest->flavor, engine::BundleFlavor::withPlayer);
    EXPECT_EQ(withPlayer.lastRequest->playerPayloadDirectory, withPlayer.payload);
    EXPECT_EQ(withPlayer.cleared, std::vector<fs::path>{"/media/stick/Slideshow"});
    EXPECT_EQ(withPlayer.accessesEnded, 1);
}

TEST(ExportBundleViewModelTest, EndsWithTheSentenceForEveryOutcome)
{
    using R = BundleWriteResult;
    // Turns a result into one whose partial folder could not be removed. A fault, if given, names
    // a problem with the destination itself; passing {} leaves it out.
    const auto leaving = [](BundleWriteResult result, std::optional<engine::BundleDestinationFault> fault) {
        result.leftBehind = {"/media/stick/Slideshow.partial"};
        if (fault)
            result.destinationProblem = engine::BundleDestinationProblem{*fault, "/media/stick", 0};
        return result;
    };
    struct Case {
        const char* name;
        BundleWriteResult result;
        Stage stage;
        std::string sentence;
    };
    // The detail "x" must not surface in any sentence. Just writeFailed quotes its detail, and
    // does so untrimmed: " Disk full (/media/stick). " followed by " Nothing was left behind."
    // gives the two spaces expected below. A blank detail, or a result with neither code nor
    // bundle, falls back to the general sentence, and a read-only destination replaces the detail
    // with advice. The ending depends on whether leftBehind is empty.
    const Case cases[] = {
        {"no media", R::failure(BundleWriteErrorCode::noSourceMedia, "x", {}), Stage::failed,
         "There’s nothing to export yet. Choose a folder with photos first."},
        {"unwritable", R::failure(BundleWriteErrorCode::destinationUnwritable, "x", {}), Stage::failed,
         "Couldn’t write to that folder. Choose another destination and try again."},
        {"player missing", R::failure(BundleWriteErrorCode::playerPayloadMissing, "x", {}), Stage::failed,
         "The portable player files are missing from this copy of Orvella, so the slideshow couldn’t be exported "
         "with a player."},
        {"player too old", R::failure(BundleWriteErrorCode::playerTooOldForBundle, "x", {}), Stage::failed,
         "The portable player in this copy of Orvella is too old to play this slideshow."},
        {"cancelled", R::failure(BundleWriteErrorCode::cancelled, "x", {}), Stage::failed,
         "Export cancelled. Nothing was left behind."},
        {"write failed", R::failure(BundleWriteErrorCode::writeFailed, " Disk full (/media/stick). ", {}),
         Stage::failed, " Disk full (/media/stick).  Nothing was left behind."},
        {"write failed, blank", R::failure(BundleWriteErrorCode::writeFailed, " \t", {}), Stage::failed,
         "The export didn’t finish. Nothing was left behind."},
        {"no code, no bundle", R{}, Stage::failed, "The export didn’t finish. Nothing was left behind."},
        {"cancelled, its folder not removed", leaving(R::failure(BundleWriteErrorCode::cancelled, "x", {}), {}),
         Stage::failed,
         "Export cancelled. An unfinished copy (Slideshow.partial) was left in /media/stick; you can delete it."},
        {"read-only, its folder not removed",
         leaving(R::failure(BundleWriteErrorCode::writeFailed, "x", {}), engine::BundleDestinationFault::readOnly),
         Stage::failed,
         "stick is read-only, so the slideshow couldn’t be saved there. Unlock the stick or choose another "
         "destination, then export again. An unfinished copy (Slideshow.partial) was left in /media/stick; you can "
         "delete it."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeEnvironment fake;
        fake.write = [&](const auto&, const auto&, const auto&) { return testCase.result; };
        ExportBundleViewModel model(exportSnapshot(), fake.environment());
        model.setDestination(fs::path("/media/stick"));
        int endings = 0;
        QObject::connect(&model, &ExportBundleViewModel::ended, [&] { ++endings; });
        model.startExport();
        // Still exporting although the fake write returns at once, because the result reaches the
        // model while waitForIdle runs, not before.
        EXPECT_EQ(model.stage(), Stage::exporting);
        EXPECT_FALSE(model.canExport());
        EXPECT_EQ(model.phaseLabel(), "Looking through the photos…");
        ExportWrites::waitForIdle();
        EXPECT_EQ(model.stage(), testCase.stage);
        EXPECT_EQ(model.failureMessage(), testCase.sentence);
        EXPECT_EQ(endings, 1);
        EXPECT_EQ(fake.accessesEnded, 1);
        EXPECT_TRUE(fake.cleared.empty());
        model.startExport(); // final
        ExportWrites::waitForIdle();
        // A model serves one export. Starting again after the end must not open a second access.
        EXPECT_EQ(fake.accessesBegun, 1);
    }
}

TEST(ExportBundleViewModelTest, StopEndsInFailedAndClosesTheAccess)
{
    FakeEnvironment fake;
    std::promise<void> stopPressed;
    // Shared because the lambda is stored in a std::function, which needs a copyable callable, and
    // a plain std::future can only be moved.
    std::shared_future<void> gate = stopPressed.get_future().share();
    fake.write = [gate](const auto&, const auto&, const ExportCancellation& cancellation) {
        gate.wait();
        return cancellation.isCancelled() ? BundleWriteResult::failure(BundleWriteErrorCode::cancelled, "", {})
                                          : succeeded();
    };
    ExportBundleViewModel model(exportSnapshot(), fake.environment());
    model.setDestination(fs::path("/media/stick"));
    model.startExport();
    // Cancelling before the gate opens makes the order certain. The other way round, the write
    // could read the flag too early and succeed.
    model.cancel();
    stopPressed.set_value();
    ExportWrites::waitForIdle();
    EXPECT_EQ(model.stage(), Stage::failed);
    EXPECT_EQ(model.failureMessage(), "Export cancelled. Nothing was left behind.");
    EXPECT_EQ(fake.accessesEnded, 1);
}

TEST(ExportBundleViewModelTest, ProgressArrivesOnTheMainThread)
{
    EnglishDefaultLocale english;
    FakeEnvironment fake;
    std::atomic<bool> wroteOffMain = false;
    const QThread* main = QThread::currentThread();
    // Runs on the writing thread, so it keeps to an atomic and the progress callback and leaves
    // the EXPECT checks to the main thread.
    fake.write = [&](const auto&, const auto& progress, const auto&) {
        wroteOffMain = QThread::currentThread() != main;
        progress({engine::BundleWritePhase::writingDerivatives, 1, 1234, std::string("Mum.jpg")});
        // A count beyond its total is deliberate: the text repeats "3 of 2" as reported, while the
        // fraction is held at 1.0 instead of 1.5.
        progress({engine::BundleWritePhase::copyingPlayer, 3, 2, std::nullopt});
        return succeeded(1234);
    };
    ExportBundleViewModel model(exportSnapshot(), fake.environment());
    model.setDestination(fs::path("/media/stick"));
    std::vector<std::optional<std::string>> countTexts;
    std::vector<bool> onMain;
    QObject::connect(&model, &ExportBundleViewModel::changed, [&] {
        onMain.push_back(QThread::currentThread() == main);
        // The stage is tested first, as progress is dereferenced right after it. Changes with a
        // total of 0, such as the one at the start, have no count to show and are skipped.
        if (model.stage() == Stage::exporting && model.progress()->total > 0)
            countTexts.push_back(model.progressCountText());
    });
    model.startExport();
    ExportWrites::waitForIdle();
    EXPECT_TRUE(wroteOffMain);
    EXPECT_EQ(std::count(onMain.begin(), onMain.end(), false), 0);
    ASSERT_EQ(countTexts.size(), 2u);
    EXPECT_EQ(countTexts[0], "1 of 1,234 — Mum.jpg");
    EXPECT_EQ(countTexts[1], "3 of 2");
    EXPECT_EQ(model.progressFraction(), 1.0);
    EXPECT_EQ(model.phaseLabel(), "Adding the player…");
    // The item count comes from the write's result, not from the two items in the snapshot or from
    // the last progress.
    EXPECT_EQ(model.summaryLines().front(), "1,234 items, 1 KB on disk.");
}

TEST(ExportBundleViewModelTest, AClosedSheetsWriteStillFinishes)
{
    FakeEnvironment fake;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    fake.write = [gate](const auto&, const auto& progress, const auto&) {
        gate.wait();
        progress({engine::BundleWritePhase::finalizing, 1, 1, std::nullopt});
        return succeeded();
    };
    // Held by pointer so that the model can be destroyed while its write is still waiting at the
    // gate.
    auto model = std::make_unique<ExportBundleViewModel>(exportSnapshot(), fake.environment());
    model->setDestination(fs::path("/media/stick"));
    model->startExport();
    // From here on progress and result have no model to go to. Closing the access and clearing the
    // quarantine must still happen, so neither may depend on the model being alive.
    model.reset();
    release.set_value();
    ExportWrites::waitForIdle();
    EXPECT_EQ(fake.accessesEnded, 1);
    EXPECT_EQ(fake.cleared, std::vector<fs::path>{"/media/stick/Slideshow"});
}

TEST(ExportBundleViewModelTest, TwoExportsNeverWriteAtOnceAndQuittingStopsBoth)
{
    FakeEnvironment first;
    FakeEnvironment second;
    std::atomic<int> writing = 0;
    std::atomic<int> writes = 0;
    std::atomic<int> mostAtOnce = 0;
    std::promise<void> started;
    // Shared by both exports. The counter goes up on entry and down on exit, so two overlapping
    // writes would push mostAtOnce to 2. The promise can be fulfilled once; a second write would
    // throw at set_value.
    const auto write = [&](const auto&, const auto&, const ExportCancellation& cancellation) {
        ++writes;
        mostAtOnce = std::max(mostAtOnce.load(), ++writing);
        started.set_value();
        // Runs until quitting stops it, as a long copy to a slow stick would.
        while (!cancellation.isCancelled())
            std::this_thread::yield();
        --writing;
        return BundleWriteResult::failure(BundleWriteErrorCode::cancelled, "", {});
    };
    first.write = write;
    second.write = write;
    ExportBundleViewModel one(exportSnapshot(), first.environment());
    ExportBundleViewModel two(exportSnapshot(), second.environment());
    one.setDestination(fs::path("/media/stick"));
    two.setDestination(fs::path("/media/stick"));
    one.startExport();
    // Waits until the first write is really running. Without this, quitting could stop both
    // exports before either wrote, and writes would be 0 instead of 1.
    started.get_future().wait();
    two.startExport();
    // A queued export already reports exporting, so its sheet looks the same whether it is writing
    // or waiting its turn.
    EXPECT_EQ(two.stage(), Stage::exporting);
    EXPECT_TRUE(ExportWrites::isBusy());

    // A plain waitForIdle would hang here, because the running write loops until it is cancelled.
    ExportWrites::cancelAllAndWait();
    EXPECT_FALSE(ExportWrites::isBusy());
    EXPECT_EQ(writes, 1); // the waiting export was stopped before it wrote anything
    EXPECT_EQ(mostAtOnce, 1);
    for (const auto* model : {&one, &two}) {
        EXPECT_EQ(model->stage(), Stage::failed);
        EXPECT_EQ(model->failureMessage(), "Export cancelled. Nothing was left behind.");
    }
    // The export that never wrote must also close its access, hence one end from each environment.
    EXPECT_EQ(first.accessesEnded + second.accessesEnded, 2);
}

TEST(ExportBundleViewModelTest, PlaybackFollowsThePlan)
{
    struct Case {
        const char* preset;
        PhotoOrder order;
        double transition;
        engine::SlideshowDisplayMode mode;
        engine::BundleSort sort;
        bool seeded;
        bool crossfade;
    };
    // A seed is expected just for the random sort, and crossfade is off just where the transition
    // is 0. The transitions stay within 0 to 2 seconds, so the plan passes them on unclamped and
    // they can be compared directly.
    const Case cases[] = {
        {"photo-wall", PhotoOrder::shuffled, 0.25, engine::SlideshowDisplayMode::collage, engine::BundleSort::random,
         true, true},
        {"classic", PhotoOrder::chronological, 0, engine::SlideshowDisplayMode::standard,
         engine::BundleSort::created, false, false},
        {"memory-table", PhotoOrder::byName, 1, engine::SlideshowDisplayMode::collage,
         engine::BundleSort::sequential, false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.preset);
        ShellConfig config = ShellConfig::defaults(BrandProfile{});
        config.presetId = testCase.preset;
        config.order = testCase.order;
        config.transitionSeconds = testCase.transition;
        const EnginePlan plan(config, BrandProfile{});
        const auto preferences = ExportBundleViewModel::playbackPreferences(plan);
        EXPECT_EQ(preferences.mode, testCase.mode);
        // Layout, interval and tile cycling are compared with the plan, because the export has to
        // play what the plan resolved, not the raw configuration.
        EXPECT_EQ(preferences.collageLayout, plan.layout);
        EXPECT_EQ(preferences.intervalSeconds, plan.photoSeconds);
        EXPECT_EQ(preferences.sort, testCase.sort);
        EXPECT_EQ(preferences.shuffleSeed.has_value(), testCase.seeded);
        EXPECT_EQ(preferences.crossfade, testCase.crossfade);
        EXPECT_EQ(preferences.transitionSeconds, testCase.transition);
        EXPECT_EQ(preferences.flow.autoCycleTiles, plan.cycleTiles);
        EXPECT_FALSE(preferences.reshuffleOnLoop);
    }
    ShellConfig shuffled = ShellConfig::defaults(BrandProfile{});
    const EnginePlan plan(shuffled, BrandProfile{});
    // Each call draws a new seed, so two exports of the same plan play in different orders. The
    // check relies on the default order being shuffled, as two missing seeds would compare equal.
    EXPECT_NE(ExportBundleViewModel::playbackPreferences(plan).shuffleSeed,
              ExportBundleViewModel::playbackPreferences(plan).shuffleSeed);
}

TEST(ExportBundleViewModelTest, SummaryUsesTheSingularForOne)
{
    EnglishDefaultLocale english;
    BundleWriteResult one;
    // Original files count towards the disk total: 1'048'576 + 524'288 bytes is 1'572'864, shown
    // as 1.5 MB, while the second line gives the originals' 512 KB on their own.
    one.itemsWritten = 1;
    one.assetBytesWritten = 1'048'576;
    one.originalsWritten = 1;
    one.originalBytesWritten = 524'288;
    one.duplicateSourceCount = 1;
    one.undecodableSourceCount = 1;
    one.videoPosterFallbackCount = 1;
    one.videoPosterUnavailableCount = 1;
    one.animatedDowngradedCount = 1;
    EXPECT_EQ(ExportBundleViewModel::summary(one),
              (std::vector<std::string>{
                  "1 item, 1.5 MB on disk.",
                  "Includes 1 original file (512 KB).",
                  "1 duplicate photo was stored once.",
                  "1 file couldn’t be read and was left out.",
                  "1 video used a backup frame for the preview image.",
                  "1 video couldn’t produce a preview image on this computer and was left out.",
                  "1 animated image was stored as a still frame.",
              }));
    // Counters left at 0 produce no line, apart from the opening one, which stays and reads "0 B".
    // The lines keep a fixed order, as the whole vector is compared.
    BundleWriteResult many;
    many.itemsWritten = 3;
    many.duplicateSourceCount = 2;
    many.animatedDowngradedCount = 4;
    EXPECT_EQ(ExportBundleViewModel::summary(many),
              (std::vector<std::string>{"3 items, 0 B on disk.", "2 duplicate photos were stored once.",
                                        "4 animated images were stored as a still frame."}));
}
