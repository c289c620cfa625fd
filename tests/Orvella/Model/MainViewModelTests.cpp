/*
 * Exercises MainViewModel from its public calls to the texts, stored settings and wall calls that
 * result. Many tests write real photo folders, put them in the store, start a scan and then finish
 * its queued tasks by hand, which lets them look at the state between the scan, its previews and
 * the end. Starting, stopping and rechecking work on that published result. The branding tests
 * swap in a file-backed store, as logos need a folder on disk, and several tests build extra
 * models from services() to get a fresh start per case.
 */
#include "MainViewModelFixture.h"

#include "Orvella/Model/Wall/EnginePlan.h"
#include "Orvella/Model/FolderBookmark.h"
#include "Orvella/Model/MainViewModel.h"
#include "Platform/ShutdownMonitor.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

using namespace orvella;
using testing_support::writeFile;

namespace {

class MainViewModelTest : public model_testing::MainViewModelFixture {
protected:
    std::filesystem::path folder(const std::string& name) const { return storage.root() / "photos" / name; }
    // Real JPEGs, so that previews decode; videos only need their names.
    void addPhotos(const std::string& name, int photos, int videos = 0, QSize size = {400, 300}) const
    {
        // Made even for zero files, so a call with no photos gives an empty folder rather than a
        // missing one.
        std::filesystem::create_directories(folder(name));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        for (int index = 0; index < photos; ++index)
            ASSERT_TRUE(image.save(QString::fromStdString((folder(name) / ("p" + std::to_string(index) + ".jpg")).string())));
        for (int index = 0; index < videos; ++index)
            writeFile(folder(name) / ("v" + std::to_string(index) + ".mp4"), "video");
    }
    FolderReference reference(const std::string& name) const { return FolderReference::forFolder(folder(name)); }
    // Goes straight to the store, with no chooser and no scan, and counts in saveCount like a save
    // by the model.
    void chooseInConfig(std::vector<FolderReference> folders)
    {
        auto config = store->config();
        config.folders = std::move(folders);
        store->save(config);
    }
    // finishAll also runs tasks queued while it works, so the previews that the scan queues are
    // done too when this returns.
    void scanToTheEnd(std::function<void()> finished = {})
    {
        model().rescan(std::move(finished));
        tasks->finishAll();
    }
};

TEST_F(MainViewModelTest, ConstructionReadsTheFilesAndSavesNothing)
{
    auto config = ShellConfig::defaults(BrandProfile{});
    // Matched without regard to case: the model answers with the preset's own id, classic.
    config.presetId = "CLASSIC";
    config.useEveryScreen = false;
    config.includeVideos = false;
    store = std::make_shared<InMemoryConfigStore>(config);
    autoStart = std::make_shared<NoAutoStart>(true);

    EXPECT_EQ(model().selectedPresetId(), "classic");
    EXPECT_FALSE(model().useEveryScreen());
    EXPECT_FALSE(model().includeVideos());
    EXPECT_TRUE(model().startWithLogin());
    EXPECT_EQ(model().screensLine(), "3 screens connected");
    EXPECT_EQ(model().logoLine(), "No logo chosen");
    EXPECT_EQ(store->saveCount(), 0);
    EXPECT_EQ(tasks->pendingCount(), 0u) << "the first scan waits for the launch";

    auto unknown = ShellConfig::defaults(BrandProfile{});
    // No preset has this id, so the model falls back to photo-wall in memory only; writing that
    // back here would lose what the file said.
    unknown.presetId = "slides";
    store = std::make_shared<InMemoryConfigStore>(unknown);
    // model() is bound to the first store by now, so the second store needs a model of its own.
    MainViewModel fresh(services());
    EXPECT_EQ(fresh.selectedPresetId(), "photo-wall");
    EXPECT_EQ(store->config().presetId, "slides") << "not written back until the user picks a style";
}

TEST_F(MainViewModelTest, WithoutFoldersEveryPhotosTextIsEmptyAndStartIsOff)
{
    scanToTheEnd();
    EXPECT_FALSE(model().hasFolders());
    // With no folder chosen there is nothing to explain, so even the start hint stays empty
    // although Start is off.
    for (const auto* text : {&model().photosHeadline(), &model().photosCount(), &model().photosPath(),
                             &model().photosMore(), &model().folderNotice(), &model().scanStatus(),
                             &model().startHint(), &model().wallStatus()})
        EXPECT_EQ(*text, "");
    EXPECT_FALSE(model().canStart());
    EXPECT_FALSE(model().isScanning());
}

TEST_F(MainViewModelTest, OneFolderScansThenLoadsAtMostEightSmallPreviewsOneAtATime)
{
    // Nine photos and two videos make 11 items, three more than the strip of eight, which gives
    // "+3 more". At 1600 by 1200 the files are larger than a preview, so one handed over unscaled
    // would show up.
    addPhotos("Margaret", 9, 2, {1600, 1200});
    chooseInConfig({reference("Margaret")});

    int thumbnailSignals = 0;
    QObject::connect(&model(), &MainViewModel::thumbnailsChanged, [&] { ++thumbnailSignals; });
    bool finished = false;
    model().rescan([&] { finished = true; });

    // All of this holds before the queued scan has run: the headline and path come from the chosen
    // folder, while the count has to wait for the result.
    EXPECT_TRUE(model().isScanning());
    EXPECT_EQ(model().scanStatus(), "Looking through the folder for photos…");
    EXPECT_EQ(model().photosHeadline(), "Margaret");
    EXPECT_EQ(model().photosPath(), folder("Margaret").string());
    EXPECT_EQ(model().photosCount(), "Counting…");
    EXPECT_FALSE(model().canStart());
    EXPECT_EQ(model().startHint(), "Start will be ready once the photos have loaded.");
    ASSERT_EQ(tasks->pendingCount(), 1u);
    EXPECT_EQ(tasks->priorityOfNext(), platform::TaskPriority::interactive);

    // Ends the scan alone. Its items are published at once, while isScanning stays true until the
    // previews are in.
    tasks->finishNext();
    EXPECT_EQ(model().media().size(), 11u);
    // A second source with the same key yields the same ids in the same order, so this fails if
    // the model draws ids elsewhere or skips one.
    engine::ImageItemIds twin(itemIdKey);
    for (const engine::ImageItem& item : model().media())
        EXPECT_EQ(item.id, twin.next()) << "an item's id comes from the source the start-up handed down";
    EXPECT_EQ(model().photosCount(), "9 photos, 2 videos");
    EXPECT_EQ(model().photosMore(), "+3 more");
    EXPECT_EQ(model().scanStatus(), "Loading previews…");
    EXPECT_TRUE(model().isScanning());

    int previews = 0;
    // Each finished preview queues the next, so the loop ends when the last is done; the strip
    // stays empty until then.
    while (tasks->pendingCount() > 0) {
        EXPECT_EQ(tasks->pendingCount(), 1u) << "previews load one after the other";
        EXPECT_EQ(tasks->priorityOfNext(), platform::TaskPriority::background);
        EXPECT_TRUE(model().thumbnails().isEmpty()) << "the strip appears whole";
        tasks->finishNext();
        ++previews;
    }
    EXPECT_TRUE(finished);
    EXPECT_LE(previews, 8);
    // Videos give no preview here, and which of the 11 items come first is left to the scan, so
    // the expected number is counted from the list instead of being fixed.
    const auto photosAmongFirstEight = std::count_if(
        model().media().begin(), model().media().begin() + 8,
        [](const engine::ImageItem& item) { return item.mediaType != engine::MediaType::video; });
    ASSERT_EQ(model().thumbnails().size(), photosAmongFirstEight);
    for (const auto& image : model().thumbnails())
        EXPECT_EQ(std::max(image.width(), image.height()), MainViewModel::previewLongEdge) << "never the original";
    EXPECT_EQ(thumbnailSignals, 1);
    EXPECT_FALSE(model().isScanning());
    EXPECT_EQ(model().scanStatus(), "");
    EXPECT_TRUE(model().canStart());
    EXPECT_EQ(model().startHint(), "");
}

TEST_F(MainViewModelTest, MissingFoldersAreNamedAndTheReachableOnesStillCount)
{
    struct Case {
        const char* name;
        std::vector<std::string> present;
        std::vector<std::string> missing;
        std::string headline;
        std::string count;
        std::string notice;
        std::string hint;
    };
    // One missing folder is named, several are only counted. The start hint appears when there is
    // nothing left to play: the three photos in Alma are enough to keep it empty.
    const std::vector<Case> cases{
        {"one of two unplugged", {"Alma"}, {"Stick"}, "2 folders", "3 photos",
         "Stick is not available on this computer right now. Reconnect it, or choose another folder.", ""},
        {"all three unplugged", {}, {"X", "Y", "Z"}, "3 folders", "0 photos",
         "3 chosen folders are not available on this computer right now.",
         "There are no photos in this folder yet. Choose another folder."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<FolderReference> folders;
        std::string path;
        for (const auto& name : test.present) {
            addPhotos(name, 3);
            folders.push_back(reference(name));
        }
        for (const auto& name : test.missing) {
            folders.push_back({folder(name).string(), std::nullopt});
        }
        // The path line lists the unreachable folders as well, in list order with a spaced middle
        // dot between them.
        for (const auto& entry : folders)
            path += (path.empty() ? "" : "   \u00B7   ") + entry.path;
        chooseInConfig(folders);
        // A model per case, since model() would keep what it read and published for the first one.
        MainViewModel scanned(services());
        scanned.rescan();
        tasks->finishAll();
        EXPECT_EQ(scanned.photosHeadline(), test.headline);
        EXPECT_EQ(scanned.photosPath(), path);
        EXPECT_EQ(scanned.photosCount(), test.count);
        EXPECT_EQ(scanned.folderNotice(), test.notice);
        EXPECT_EQ(scanned.startHint(), test.hint);
    }
}

// A folder this user may not open is there all the same: staff are told it cannot be read, not
// sent to look for a cable. Run as root, the walk takes an ordinary user's file system identity.
TEST_F(MainViewModelTest, AFolderThisUserMayNotOpenIsReportedAsUnreadable)
{
    struct Case {
        const char* name;
        std::vector<std::string> locked;
        std::vector<std::string> gone;
        std::string notice;
    };
    // With both troubles in one scan the missing folder is named first and the unreadable one
    // after it, in a single notice.
    const std::vector<Case> cases{
        {"one locked", {"Locked"}, {},
         "Locked cannot be read: this user is not allowed to open it. Choose another folder, or ask for access to it."},
        {"two locked", {"Locked", "Private"}, {}, "2 chosen folders cannot be read: this user is not allowed to open them."},
        {"one locked, one unplugged", {"Locked"}, {"Stick"},
         "Stick is not available on this computer right now. Reconnect it, or choose another folder. Locked cannot be "
         "read: this user is not allowed to open it. Choose another folder, or ask for access to it."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Clears the previous case, whose locked folders were opened again at the end of its pass;
        // a folder without permissions could not be emptied by an ordinary user.
        std::filesystem::remove_all(storage.root() / "photos");
        addPhotos("Open", 2);
        std::vector<FolderReference> folders{reference("Open")};
        for (const auto& name : test.locked) {
            addPhotos(name, 2);
            std::filesystem::permissions(folder(name), std::filesystem::perms::none);
            folders.push_back(reference(name));
        }
        for (const auto& name : test.gone)
            folders.push_back({folder(name).string(), std::nullopt});
        // The ordinary identity must be able to pass through the parents, or the open folder would
        // be out of reach along with the locked ones.
        for (const auto& parent : {storage.root(), storage.root() / "photos"})
            std::filesystem::permissions(parent, std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                                     | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                                     | std::filesystem::perms::others_exec);
        chooseInConfig(folders);
        {
            // Lasts to the end of the block only: the permissions below are restored under the
            // identity that runs the tests.
            testing_support::AsOrdinaryUser ordinary;
            MainViewModel scanned(services());
            scanned.rescan();
            tasks->finishAll();
            EXPECT_EQ(scanned.folderNotice(), test.notice);
            EXPECT_EQ(scanned.photosCount(), "2 photos") << "the open folder still plays";
        }
        for (const auto& name : test.locked)
            std::filesystem::permissions(folder(name), std::filesystem::perms::owner_all);
    }
}

// Asked each time the window comes back: a folder that went away or came back since the last
// scan rescans; folders as they were cost no scan, and a running scan answers for itself.
TEST_F(MainViewModelTest, RecheckingNoticesFoldersThatWentAwayOrCameBack)
{
    addPhotos("Album", 12);
    addPhotos("Other", 2);
    chooseInConfig({reference("Album"), reference("Other")});
    model().recheckFolders();
    EXPECT_EQ(tasks->pendingCount(), 0u) << "before the first scan";
    scanToTheEnd();
    // Album is renamed into here and back, so it returns as the very same directory and its
    // bookmark still matches.
    const auto away = storage.root() / "away";
    std::filesystem::create_directories(away);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool rescans;
        std::string count;
        std::string notice;
        bool canStart;
    };
    const std::string albumGone =
        "Album is not available on this computer right now. Reconnect it, or choose another folder.";
    // The steps build on each other. Adding a third photo to Other makes 15 on disk, but
    // recheckFolders looks at the folders and not their contents, so the count stays 14; the
    // rescan after Album leaves then finds 3, the added one included. With both gone there are 0
    // and no Start, and Album's return brings back its 12.
    const std::vector<Step> steps{
        {"nothing changed", [] {}, false, "14 photos", "", true},
        {"a photo added", [&] { addPhotos("Other", 3); }, false, "14 photos", "", true},
        {"one deleted", [&] { std::filesystem::rename(folder("Album"), away / "Album"); }, true, "3 photos", albumGone,
         true},
        {"still gone", [] {}, false, "3 photos", albumGone, true},
        {"both gone", [&] { std::filesystem::remove_all(folder("Other")); }, true, "0 photos",
         "2 chosen folders are not available on this computer right now.", false},
        {"one back", [&] { std::filesystem::rename(away / "Album", folder("Album")); }, true, "12 photos",
         "Other is not available on this computer right now. Reconnect it, or choose another folder.", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        model().recheckFolders();
        EXPECT_EQ(tasks->pendingCount(), step.rescans ? 1u : 0u);
        tasks->finishAll();
        EXPECT_EQ(model().photosCount(), step.count);
        EXPECT_EQ(model().folderNotice(), step.notice);
        EXPECT_EQ(model().canStart(), step.canStart);
    }

    // This scan stays queued while the folder vanishes. Rechecking must not add a second one, as
    // the pending scan will find the folder gone itself.
    model().rescan();
    std::filesystem::remove_all(folder("Album"));
    model().recheckFolders();
    EXPECT_EQ(tasks->pendingCount(), 1u) << "the running scan answers";
}

// The control window can stay in front while a stick is pulled or a folder moved: Start looks
// again, so no screen gets a picture whose file is gone, and staff are told which folder went;
// in every style.
TEST_F(MainViewModelTest, StartAfterAFolderWentAwayShowsOnlyWhatIsStillThere)
{
    struct Case {
        const char* name;
        std::vector<std::string> chosen;
        std::function<void()> change;
        std::size_t items; // 0: the waiting screens
        std::string notice;
        bool scansFirst;
    };
    const auto away = storage.root() / "away";
    std::filesystem::create_directories(away);
    // An unchanged list starts at once; a folder that went away makes Start scan first. In the
    // last case Moved drops out and Kept's 4 photos remain.
    const std::vector<Case> cases{
        {"nothing changed", {"Kept"}, [] {}, 4, "", false},
        {"the only folder removed", {"Gone"}, [&] { std::filesystem::remove_all(folder("Gone")); }, 0,
         "Gone is not available on this computer right now. Reconnect it, or choose another folder.", true},
        {"one of two renamed", {"Moved", "Kept"}, [&] { std::filesystem::rename(folder("Moved"), away / "Moved"); }, 4,
         "Moved is not available on this computer right now. Reconnect it, or choose another folder.", true},
    };
    for (const char* style : {"classic", "photo-wall", "memory-table"}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(style) + ", " + test.name);
            // Folders, recorded calls and holding screens are shared by the nine passes, so each
            // clears them; calls left from an earlier style would be taken for this one's.
            std::filesystem::remove_all(storage.root() / "photos");
            std::filesystem::remove_all(away / "Moved");
            std::vector<FolderReference> folders;
            for (const auto& name : test.chosen) {
                addPhotos(name, 4);
                folders.push_back(reference(name));
            }
            chooseInConfig(folders);
            auto config = store->config();
            config.presetId = style;
            store->save(config);
            engine->calls.clear();
            engine->lastItems.clear();
            factory->made.clear();
            MainViewModel started(services());
            started.rescan();
            tasks->finishAll();
            ASSERT_TRUE(started.canStart());

            test.change();
            started.startWall();
            // After a change startWall has queued a scan instead of starting, and the wall comes
            // up when finishAll below ends it, without another call.
            EXPECT_EQ(tasks->pendingCount() > 0, test.scansFirst);
            if (test.scansFirst) {
                EXPECT_TRUE(engine->calls.empty()) << "nothing shows before the scan has looked";
                EXPECT_FALSE(started.canStart());
            }
            tasks->finishAll();

            EXPECT_EQ(started.folderNotice(), test.notice);
            // Even with no photo left the wall is up rather than stopped: it holds the three
            // screens, and the session counts as running.
            EXPECT_NE(started.playback().state(), WallState::stopped);
            EXPECT_TRUE(started.config().session && !started.config().session->stoppedUtc) << "the service is on";
            if (test.items == 0) {
                EXPECT_EQ(started.playback().state(), WallState::holding);
                EXPECT_EQ(factory->made.size(), 3u);
                EXPECT_TRUE(engine->lastItems.empty());
            } else {
                EXPECT_EQ(started.playback().state(), WallState::playing);
                EXPECT_EQ(engine->lastItems.size(), test.items);
                // Calls beginning with "collage" tell the photo wall and memory table from
                // classic, which must make none.
                const bool asWall = std::any_of(engine->calls.begin(), engine->calls.end(),
                                                [](const std::string& call) { return call.starts_with("collage"); });
                EXPECT_EQ(asWall, std::string(style) != "classic") << "started in its own style";
            }
            for (const auto& item : engine->lastItems)
                EXPECT_TRUE(std::filesystem::is_regular_file(item.url)) << item.url;
            // The models here drive the same playback, so a wall left up would carry over into the
            // next pass.
            started.stopWall();
        }
    }
}

TEST_F(MainViewModelTest, OnlyTheLatestOfOverlappingScansPublishes)
{
    addPhotos("First", 2);
    addPhotos("Second", 5);
    chooseInConfig({reference("First")});
    scanToTheEnd();
    ASSERT_EQ(model().media().size(), 2u);

    bool olderFinished = false;
    // Queued first but overtaken: it still calls its completion, yet leaves the items and the
    // count alone.
    model().rescan([&] { olderFinished = true; });
    // true appends, so the second scan covers both folders and ends with 2 + 5 = 7 photos.
    model().useFolder(folder("Second"), true);
    ASSERT_EQ(tasks->pendingCount(), 2u);
    EXPECT_EQ(model().media().size(), 2u) << "the previous items stay until a scan completes";

    tasks->finishNext();
    EXPECT_TRUE(olderFinished);
    EXPECT_EQ(model().photosCount(), "Counting…");
    EXPECT_TRUE(model().isScanning());
    EXPECT_EQ(model().media().size(), 2u);

    tasks->finishAll();
    EXPECT_EQ(model().photosCount(), "7 photos");
    EXPECT_EQ(model().photosHeadline(), "2 folders");
    EXPECT_EQ(model().thumbnails().size(), 7);
    EXPECT_FALSE(model().isScanning());
}

TEST_F(MainViewModelTest, ANewScanDuringPreviewsDropsTheOldStrip)
{
    addPhotos("Album", 4);
    chooseInConfig({reference("Album")});
    model().rescan();
    // The first call ends the scan, the second the first preview, so one image is already waiting
    // when the next scan starts. It must not be added to the new strip, which would then hold more
    // than 4.
    tasks->finishNext();
    tasks->finishNext();
    model().setIncludeVideos(false);
    tasks->finishAll();
    EXPECT_EQ(model().thumbnails().size(), 4);
    EXPECT_EQ(store->config().includeVideos, false);
}

TEST_F(MainViewModelTest, TurningVideosOffRescansWithoutThem)
{
    addPhotos("Album", 1, 3);
    chooseInConfig({reference("Album")});
    scanToTheEnd();
    EXPECT_EQ(model().photosCount(), "1 photo, 3 videos");
    model().setIncludeVideos(false);
    EXPECT_TRUE(model().isScanning());
    tasks->finishAll();
    EXPECT_EQ(model().photosCount(), "1 photo");
    EXPECT_FALSE(store->config().includeVideos);
}

TEST_F(MainViewModelTest, ChoicesAreSavedWithoutOverwritingARecordedDismissal)
{
    // Taken before the model exists; of the three saves counted below, one is the test's own.
    const int before = store->saveCount();
    model().setSelectedPresetId("memory-table");
    EXPECT_EQ(store->config().presetId, "memory-table");

    // The update row writes the file behind the model's back.
    auto stored = store->config();
    stored.dismissedUpdateVersion = "4.0";
    store->save(stored);

    // Saving the model's older copy as it stands would lose the 4.0; the choice has to be written
    // into what the store holds now.
    model().setUseEveryScreen(false);
    EXPECT_FALSE(store->config().useEveryScreen);
    EXPECT_EQ(store->config().dismissedUpdateVersion, "4.0");
    EXPECT_EQ(store->config().presetId, "memory-table");
    model().setUseEveryScreen(false);
    EXPECT_EQ(store->saveCount(), before + 3) << "an unchanged choice saves nothing";
}

TEST_F(MainViewModelTest, ChoosingFoldersReplacesOrAppendsAndACancelChangesNothing)
{
    addPhotos("One", 1);
    addPhotos("Two", 2);
    // No answer is set, which stands for a cancelled chooser: the request is recorded but nothing
    // is saved.
    model().chooseFolders(false);
    EXPECT_EQ(store->saveCount(), 0);
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].kind, FolderChooserRequest::Kind::folder);
    EXPECT_EQ(chooser->requests[0].buttonLabel, "Choose");
    EXPECT_EQ(chooser->requests[0].message, "Choose the photos for this service.");

    chooser->answer = folder("One");
    model().chooseFolders(false);
    chooser->answer = folder("Two");
    model().chooseFolders(true);
    // The chooser keeps its last answer, so this adds Two a second time; duplicates are kept,
    // giving One, Two, Two.
    model().chooseFolders(true);
    tasks->finishAll();
    ASSERT_EQ(store->config().folders.size(), 3u);
    EXPECT_EQ(store->config().folders[0].path, folder("One").string());
    EXPECT_EQ(store->config().folders[2].path, folder("Two").string());
    EXPECT_TRUE(store->config().folders[0].bookmark);
    EXPECT_EQ(model().photosHeadline(), "3 folders") << "a folder chosen twice is listed twice";

    model().chooseFolders(false);
    tasks->finishAll();
    EXPECT_EQ(store->config().folders.size(), 1u);
}

TEST_F(MainViewModelTest, ARefreshedBookmarkReplacesTheFirstMatchingFolderOnly)
{
    auto config = store->config();
    // The same folder twice in the list and once more in the session record. Only the first entry
    // of the list takes the new bookmark; the session keeps the one it was started with.
    config.folders = {{"/a", "old"}, {"/a", "old"}, {"/b", "keep"}};
    config.session = PlaybackSession{{}, {}, std::nullopt, "classic", {{"/a", "old"}}};
    store->save(config);
    model().bookmarkRefreshed({"/a", "old"}, "new");
    EXPECT_EQ(store->config().folders[0].bookmark, "new");
    EXPECT_EQ(store->config().folders[1].bookmark, "old");
    EXPECT_EQ(store->config().session->folders[0].bookmark, "old");
    const int saves = store->saveCount();
    model().bookmarkRefreshed({"/c", "x"}, "new");
    EXPECT_EQ(store->saveCount(), saves);
}

TEST_F(MainViewModelTest, WallStateDrivesStartAndTheStatusLine)
{
    addPhotos("Album", 3);
    chooseInConfig({reference("Album")});
    scanToTheEnd();
    ASSERT_TRUE(model().canStart());

    model().startWall();
    EXPECT_EQ(model().wallStatus(), "Showing on 3 screens");
    EXPECT_FALSE(model().canStart());
    EXPECT_EQ(model().startHint(), "");
    model().setUseEveryScreen(false);
    // Called with the wall still up: it takes up the new choice and goes from three screens to
    // one, although canStart is false.
    model().startWall();
    EXPECT_EQ(model().wallStatus(), "Showing on 1 screen");

    model().stopWall();
    EXPECT_EQ(model().wallStatus(), "");
    EXPECT_TRUE(model().canStart());

    // Started on the controller, past the model, so the status line has to follow the controller's
    // own state.
    playback->showHolding();
    EXPECT_EQ(model().wallStatus(), "Nothing to show yet") << "follows the controller without being asked";
    EXPECT_FALSE(model().canStart());
}

TEST_F(MainViewModelTest, SettingsChoicesAreSavedAtOnceAndReachOnlyTheNextWall)
{
    addPhotos("Album", 3);
    chooseInConfig({reference("Album")});
    scanToTheEnd();
    model().setSelectedPresetId("classic");
    model().startWall();
    const auto callsWhileUp = engine->calls.size();
    const int saves = store->saveCount();

    // The sheet hands back a whole configuration; only its own choices are taken.
    ShellConfig edited = model().config();
    edited.order = PhotoOrder::byName;
    edited.transitionSeconds = 1.5;
    edited.preventSamePhotoOnTwoScreens = false;
    // These three are not the sheet's to change: taking them over would empty the folder list,
    // switch the style and drop the running service's record.
    edited.folders.clear();
    edited.presetId = "photo-wall";
    edited.session.reset();
    model().setConfig(edited);
    EXPECT_EQ(store->saveCount(), saves + 1);
    const ShellConfig stored = store->config();
    EXPECT_EQ(stored.order, PhotoOrder::byName);
    EXPECT_EQ(stored.transitionSeconds, 1.5);
    EXPECT_FALSE(stored.preventSamePhotoOnTwoScreens);
    EXPECT_EQ(stored.folders.size(), 1u);
    EXPECT_EQ(stored.presetId, "classic");
    EXPECT_TRUE(stored.session && !stored.session->stoppedUtc) << "the running service's record stays open";
    EXPECT_EQ(engine->calls.size(), callsWhileUp) << "the wall that is up keeps what it started with";
    model().setConfig(model().config());
    EXPECT_EQ(store->saveCount(), saves + 1) << "an unchanged configuration saves nothing";

    model().stopWall();
    model().startWall();
    EXPECT_EQ(engine->lastSortMode, EnginePlan::sortMode(PhotoOrder::byName));
    // The search starts past the calls counted while the first wall was up, so that one of those
    // cannot satisfy the check.
    EXPECT_NE(std::find(engine->calls.begin() + std::ptrdiff_t(callsWhileUp), engine->calls.end(), "settings allow"),
              engine->calls.end());
}

// Keeps branding in a file under the storage folder, which the logo tests need. The store is
// replaced in the constructor, before the first model() call can read it.
class MainViewModelBrandingTest : public MainViewModelTest {
protected:
    MainViewModelBrandingTest()
    {
        brandingStore = std::make_shared<JsonBrandingStore>(storage.storageFolder() / JsonBrandingStore::fileName);
    }
    // RGB32 has no alpha channel, so the importer trims nothing and the stored size depends on the
    // scaling alone.
    std::filesystem::path picture(const std::string& name, QSize size) const
    {
        const auto file = storage.root() / "picked" / name;
        std::filesystem::create_directories(file.parent_path());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        image.save(QString::fromStdString(file.string()));
        return file;
    }
    // Reads the file through a new store, so it shows what a next start would find and not what
    // the model has in memory.
    CustomerBranding storedBranding() const { return JsonBrandingStore(storage.storageFolder() / "branding.json").load(); }
};

// Both settings files damaged at start: the model reads them back from their last good copies
// through the live stores and says so once, in one notice; with no copies it says what was lost.
TEST_F(MainViewModelBrandingTest, DamagedSettingsFilesAreRestoredAndStaffAreToldOnce)
{
    const auto configFile = storage.storageFolder() / JsonConfigStore::fileName;
    const auto brandingFile = storage.storageFolder() / JsonBrandingStore::fileName;
    for (const bool withCopies : {true, false}) {
        SCOPED_TRACE(withCopies ? "with last good copies" : "without copies");
        auto config = ShellConfig::defaults(BrandProfile{});
        config.folders = {FolderReference{"/photos/Mum", std::nullopt}};
        config.presetId = "classic";
        // Saving also leaves the last good copy that the first pass restores from; the second pass
        // deletes it below.
        JsonConfigStore(configFile).save(config);
        CustomerBranding branding;
        branding.displayName = "Rowan & Daughters";
        JsonBrandingStore(brandingFile).save(branding);
        if (!withCopies) {
            std::filesystem::remove(storage.storageFolder() / "config.json.last-good");
            std::filesystem::remove(storage.storageFolder() / "branding.json.last-good");
        }
        testing_support::writeFile(configFile, testing_support::readFile(configFile).substr(0, 40));
        testing_support::writeFile(brandingFile, "");

        const auto launch = [&] {
            brandingStore = std::make_shared<JsonBrandingStore>(brandingFile);
            auto launched = services();
            // The fixture's store member holds the in-memory type, so the file-backed one goes
            // into the services directly.
            launched.store = std::make_shared<JsonConfigStore>(configFile);
            return std::make_unique<MainViewModel>(std::move(launched));
        };
        auto first = launch();
        const MainViewModel& started = *first;
        if (withCopies) {
            EXPECT_EQ(started.config(), config);
            EXPECT_EQ(started.selectedPresetId(), "classic");
            EXPECT_EQ(started.branding().displayName, "Rowan & Daughters");
            EXPECT_EQ(started.settingsNotice(),
                      "The settings file was damaged. Your settings were restored from the last good copy. "
                      "The funeral home's branding was damaged. It was restored from the last good copy.");
        } else {
            EXPECT_EQ(started.config().folders, std::vector<FolderReference>{});
            EXPECT_EQ(started.settingsNotice(),
                      "The settings file was damaged and could not be read. Check the chosen folders and settings "
                      "before the service. The funeral home's branding was damaged and could not be read. Set the "
                      "name and logo again in Settings.");
        }
        first.reset();
        // A start with new stores over the same files: the first one must have left mended files
        // behind, or the notice would appear again.
        EXPECT_EQ(launch()->settingsNotice(), "") << "the next start reads the mended files";
        // Damaged files are set aside under these names; they are cleared for the next pass.
        for (const char* kept : {"config.json.damaged", "branding.json.damaged"})
            std::filesystem::remove(storage.storageFolder() / kept);
    }
}

TEST_F(MainViewModelBrandingTest, TheFirstLogoSwitchesTheCornerMarkOnAndRemovingItSwitchesItOff)
{
    // Twice the longest side that is kept: 2048 by 1024 is stored as 1024 by 512, which the logo
    // line then reports.
    chooser->answer = picture("crest.png", {2048, 1024});
    model().chooseLogo();
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].kind, FolderChooserRequest::Kind::file);
    EXPECT_EQ(chooser->requests[0].message, "Choose the logo for this funeral home.");
    EXPECT_TRUE(chooser->requests[0].anyImage);
    EXPECT_EQ(std::vector<std::string>(chooser->requests[0].allowedExtensions.begin(),
                                       chooser->requests[0].allowedExtensions.begin() + 7),
              (std::vector<std::string>{"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff"}));
    EXPECT_EQ(model().logoLine(), "PNG \u00B7 1024 \u00D7 512");
    ASSERT_TRUE(model().logoImage());
    EXPECT_TRUE(storedBranding().overlay.enabled);
    EXPECT_EQ(storedBranding().logoOriginalName, "crest.png");
    EXPECT_TRUE(model().engineOverlay().enabled);
    EXPECT_EQ(model().engineOverlay().imagePath, (storage.storageFolder() / "branding" / "logo.png").string());

    // Switched off and saved, so that the replacement has a choice to preserve; a first logo turns
    // the mark on, a later one leaves it.
    auto branding = model().branding();
    branding.overlay.enabled = false;
    model().setBranding(branding);
    model().saveBranding();
    model().useLogo(picture("second.jpg", {800, 800}));
    EXPECT_FALSE(storedBranding().overlay.enabled) << "a replacement keeps the switch as the user set it";
    // PNG although a JPEG was chosen: the line describes the stored copy, not the picked file.
    EXPECT_EQ(model().logoLine(), "PNG \u00B7 800 \u00D7 800");

    model().removeLogo();
    EXPECT_EQ(model().logoLine(), "No logo chosen");
    EXPECT_FALSE(model().logoImage());
    EXPECT_FALSE(storedBranding().logoFile);
    EXPECT_FALSE(std::filesystem::exists(storage.storageFolder() / "branding" / "logo.png"));
}

TEST_F(MainViewModelBrandingTest, ARefusedLogoLeavesTheEarlierOneInPlace)
{
    model().useLogo(picture("crest.png", {600, 600}));
    const auto before = storedBranding();
    const std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {storage.root() / "picked" / "crest.pdf",
         "That's a vector file. Save it as a PNG with a transparent background and choose it again."},
        {storage.root() / "picked" / "notes.txt",
         "That file type can't be used. PNG, JPEG, GIF, BMP, TIFF or WebP will work."},
        {picture("tiny.png", {20, 20}),
         "That image is too small to show on a screen \u2014 512 pixels or larger works best."},
    };
    for (const auto& [file, sentence] : cases) {
        SCOPED_TRACE(file.filename().string());
        // The table names these two files without creating them, unlike picture(), so they are
        // written here before the chooser hands out a path.
        writeFile(storage.root() / "picked" / "crest.pdf", "%PDF-1.4");
        writeFile(storage.root() / "picked" / "notes.txt", "text");
        // Through the chooser, which offers every file of these kinds.
        chooser->answer = file;
        model().chooseLogo();
        // PDF is offered although it is refused, which lets staff pick one and read what to do
        // instead.
        EXPECT_NE(std::find(chooser->requests.back().allowedExtensions.begin(),
                            chooser->requests.back().allowedExtensions.end(), "pdf"),
                  chooser->requests.back().allowedExtensions.end());
        // The refusal takes the place of the logo's description, while the picture in use and the
        // saved branding stay as they were.
        EXPECT_EQ(model().logoLine(), sentence);
        EXPECT_TRUE(model().logoImage());
        EXPECT_EQ(storedBranding(), before);
    }
}

TEST_F(MainViewModelBrandingTest, ALogoDeletedBehindTheProgramsBackIsReportedOnce)
{
    model().useLogo(picture("crest.png", {600, 600}));
    const auto logo = storage.storageFolder() / "branding" / "logo.png";
    // Deleted past the model, which notices when loadLogo reads the file again.
    std::filesystem::remove(logo);
    model().loadLogo();
    EXPECT_EQ(model().logoLine(), "Logo file missing");
    EXPECT_FALSE(model().logoImage());
    EXPECT_EQ(storage.logMessages(),
              (std::vector<std::string>{"Branding logo file is missing at " + logo.string() + "; no logo will be shown."}));

    // A file that is there but cannot be decoded gives staff the same line; the log tells the two
    // apart.
    writeFile(logo, "not a picture");
    model().loadLogo();
    EXPECT_EQ(model().logoLine(), "Logo file missing");
    EXPECT_EQ(storage.logMessages().back(),
              "Branding logo could not be decoded at " + logo.string() + "; no logo will be shown.");
}

TEST_F(MainViewModelTest, WithoutAStorageFolderThereIsNoLogoToChoose)
{
    // The in-memory branding store has no folder to put a logo in, so the chooser is not even
    // opened.
    model().chooseLogo();
    EXPECT_TRUE(chooser->requests.empty());
    EXPECT_FALSE(model().storageFolder());
}

TEST_F(MainViewModelTest, TheAutoStartHintSpeaksOnlyForRemovableOrTemporaryLocations)
{
    // /tmpfiles begins with the same letters as /tmp, so whole path components have to be
    // compared, not just the leading text.
    const std::vector<std::pair<std::string, bool>> cases{
        {"/opt/orvella", false}, {"/home/ann/Orvella", false}, {"/media/ann/STICK/Orvella", true},
        {"/run/media/ann/STICK", true}, {"/tmp/.mount_Orvella/usr/bin", true}, {"/tmpfiles/Orvella", false},
    };
    for (const auto& [path, hinted] : cases) {
        SCOPED_TRACE(path);
        // The same model is asked each time, so its answer must come from the provider anew and
        // not from the first call.
        bundlePath = path;
        EXPECT_EQ(model().autoStartHint().has_value(), hinted);
    }
    addPhotos("Album", 1);
    chooseInConfig({reference("Album")});
    scanToTheEnd();
    model().startWall();
    EXPECT_FALSE(model().autoStartHint()) << "never while the wall is up";
}

TEST_F(MainViewModelTest, ARefusedLoginItemChangeSnapsBack)
{
    autoStart = std::make_shared<NoAutoStart>(false, true);
    model().setStartWithLogin(true);
    EXPECT_FALSE(model().startWithLogin());
    EXPECT_FALSE(store->config().startWithLogin);
    // One save is made all the same, and it records the actual state, off, rather than the wish.
    EXPECT_EQ(store->saveCount(), 1);
}

TEST_F(MainViewModelTest, OneExportAtATimeAndNeverWhileTheWallIsUp)
{
    addPhotos("Album", 2);
    chooseInConfig({reference("Album")});
    scanToTheEnd();
    model().setSelectedPresetId("classic");
    int requests = 0;
    QObject::connect(&model(), &MainViewModel::exportRequested, [&] { ++requests; });

    model().startWall();
    // Ignored while the wall is up: no snapshot is made and, as the count further down shows, no
    // request is signalled.
    model().beginExport();
    EXPECT_FALSE(model().exportSnapshot());
    model().stopWall();

    model().beginExport();
    ASSERT_TRUE(model().exportSnapshot());
    EXPECT_EQ(model().exportSnapshot()->items, model().media());
    EXPECT_EQ(model().exportSnapshot()->plan.presetId, "classic");
    EXPECT_EQ(model().exportSnapshot()->appVersion, "2.3.1");
    EXPECT_EQ(model().exportSnapshot()->appName, "Orvella");
    EXPECT_FALSE(model().canBeginExport());
    // The first export is still open, so this attempt is dropped and the count stays at 1;
    // endExport is what allows another.
    model().beginExport();
    EXPECT_EQ(requests, 1);

    model().endExport();
    EXPECT_TRUE(model().canBeginExport());
}

} // namespace
