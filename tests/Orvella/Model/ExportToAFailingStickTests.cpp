#include "ModelTestSupport.h"
#include "ScratchStick.h"

#include "DisplayEngine/Bundle/BundleReader.h"
#include "Orvella/Model/Export/ExportBundleViewModel.h"
#include "Orvella/Model/Export/ExportWrites.h"
#include "support/InjectedFileFaults.h"
#include "support/MediaFixtures.h"
#include "support/TestItemIds.h"

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <thread>

using testing_support::freshItemId;

using namespace orvella;
using model_testing::ScratchStick;
using testing_support::InjectedFileFaults;
using testing_support::TempDir;
namespace fs = std::filesystem;
using Stage = ExportBundleViewModel::Stage;

namespace {

// The names at the top of a folder.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names.insert(entry->path().filename().string());
    return names;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Exports the family's photos through the live export model and the real writer, with the
// program's player, onto a destination that fails as a stick does.
class ExportToAFailingStickTest : public testing::Test {
protected:
    static constexpr int photoCount = 8;

    ExportToAFailingStickTest()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // Camera-like photos: fine detail, so each derivative is far larger than the estimate allows.
        std::mt19937 random(47);
        for (int index = 0; index < photoCount; ++index) {
            QImage photo(800, 600, QImage::Format_RGB32);
            for (int y = 0; y < photo.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x)
                    line[x] = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
            }
            const fs::path file = work / ("IMG_" + std::to_string(1000 + index) + ".jpg");
            photo.save(QString::fromStdString(file.string()), "JPEG", 92);
            items.emplace_back(freshItemId(), file, "", index);
        }
        const fs::path player = work / "resources" / "PortablePlayer" / "Tavrel";
        testing_support::writeFile(player / "Tavrel", "#!/bin/sh\n");
        testing_support::writeFile(player / "lib" / "libplayer.so", std::string(2 << 20, 'p'));
    }
    ~ExportToAFailingStickTest() override { QLocale::setDefault(QLocale::c()); }

    struct Ending {
        Stage stage = Stage::configuring;
        std::string words;  // the failure, or the first summary line
        std::vector<std::string> lines;
        std::optional<fs::path> bundle;
    };

    // One export to the destination; `during` runs on the writer's thread as the progress
    // event it names arrives, `before` once the destination is chosen and before Export.
    Ending exportTo(const fs::path& destination, const std::function<void()>& before = {},
                    std::optional<engine::BundleWriteProgress> at = std::nullopt,
                    const std::function<void()>& during = {})
    {
        OrvellaExportEnvironment environment = OrvellaExportEnvironment::live(work / "resources", platform::Clock::current());
        const auto write = environment.write;
        environment.write = [write, at, during](const engine::BundleWriteRequest& request, const auto& progress,
                                                const ExportCancellation& cancellation) {
            bool done = false;
            return write(
                request,
                [&](const engine::BundleWriteProgress& event) {
                    if (at && !done && event.phase == at->phase && event.completed == at->completed) {
                        done = true;
                        during();
                    }
                    progress(event);
                },
                cancellation);
        };
        ExportSnapshot snapshot{items, EnginePlan(ShellConfig::defaults(BrandProfile{}), BrandProfile{}), CustomerBranding{}, std::nullopt,
                                "Orvella", "2.1.0"};
        ExportBundleViewModel model(std::move(snapshot), environment);
        if (watching)
            QObject::connect(&model, &ExportBundleViewModel::changed, [&] { watching(model); });
        model.setDestination(destination);
        EXPECT_TRUE(model.includesPlayer());
        EXPECT_TRUE(model.canExport()) << (model.capacity().messages.empty() ? "" : model.capacity().messages.front());
        if (before)
            before();
        model.startExport();
        // The sheet hears each change as it comes, as in the program, and can be answered then.
        while (ExportWrites::isBusy()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ExportWrites::waitForIdle();
        const bool failed = model.stage() != Stage::finished;
        return {model.stage(), failed ? model.failureMessage().value_or("") : model.summaryLines().front(),
                model.summaryLines(), model.exportedBundleURL()};
    }

    // Every chosen photo is on the stick, whole, as the player reads it.
    static void expectWholeBundle(const fs::path& bundle, int photos)
    {
        const auto opened =
            engine::BundleReader::open(bundle, {engine::BundleVerification::sizeAndCount, nullptr, true, true});
        ASSERT_TRUE(opened.isSuccess());
        EXPECT_EQ(opened.bundle->integrity()->manifestItemCount(), photos);
        EXPECT_EQ(opened.bundle->integrity()->playableItemCount(), photos);
        EXPECT_EQ(opened.bundle->integrity()->missingOriginalCount(), 0);
    }

    // About 10 MB of video that no encoder shrinks, so that its copy takes ten writes.
    void addLongVideo()
    {
        const fs::path video = work / "Service.avi";
        ASSERT_TRUE(media_fixtures::makeVideo(video, {"-f", "lavfi", "-i", "testsrc=s=320x240:d=3:r=25", "-vf",
                                                        "noise=alls=100:allf=t", "-c:v", "mpeg4", "-q:v", "1"}));
        ASSERT_GT(fs::file_size(video), 8u << 20);
        items.emplace_back(freshItemId(), video, "", photoCount);
    }

    TempDir work;
    std::vector<engine::ImageItem> items;
    // Hears every change the sheet would show, as staff see it, and can answer it.
    std::function<void(ExportBundleViewModel&)> watching;
};

const engine::BundleWriteProgress atTheThirdPhoto{engine::BundleWritePhase::writingDerivatives, 2, 8, std::nullopt};
const engine::BundleWriteProgress atThePlayer{engine::BundleWritePhase::copyingPlayer, 8, 8, std::nullopt};

} // namespace

// A stick that fills up, turns read-only, is pulled out or loses its folder during the export:
// the export fails with the stick's name and the cause, and says truly what stays on it.
TEST_F(ExportToAFailingStickTest, AStickThatFailsEndsTheExportWithItsCause)
{
    enum class Change {
        fillBefore,
        fillDuringPlayer,
        readOnlyBefore,
        readOnlyDuring,
        unmountDuring,
        removeFolderDuring,
    };
    struct Case {
        const char* name;
        Change change;
        std::string opening;  // the words' first sentence, up to what varies
        std::string ending;   // their last, %s for the stick's path
        std::set<std::string> onStick;
    };
    const std::string nothingLeft = "Nothing was left behind.";
    const Case cases[] = {
        {"full while the photos are written", Change::fillBefore, "There isn’t enough room on FAMILY: about ",
         nothingLeft, {"holiday.mov"}},
        {"full while the player is copied", Change::fillDuringPlayer, "There isn’t enough room on FAMILY: about ",
         nothingLeft, {"holiday.mov"}},
        {"read-only when Export is pressed", Change::readOnlyBefore,
         "FAMILY is read-only, so the slideshow couldn’t be saved there. Unlock the stick or choose another "
         "destination, then export again.",
         nothingLeft, {}},
        {"read-only while the photos are written", Change::readOnlyDuring,
         "FAMILY is read-only, so the slideshow couldn’t be saved there.",
         "An unfinished copy (Slideshow.partial) was left in %s; you can delete it.", {"Slideshow.partial"}},
        {"pulled out while the photos are written", Change::unmountDuring,
         "FAMILY was removed during the export, so the slideshow isn’t on it. Put it back and export again.",
         "An unfinished copy (Slideshow.partial) may still be on it; the next export there removes it.", {}},
        {"its folder removed while the photos are written", Change::removeFolderDuring,
         "Family was removed during the export, so the slideshow isn’t on it. Put it back and export again.",
         nothingLeft, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScratchStick stick(48 << 20);
        if (stick.problem())
            GTEST_SKIP() << *stick.problem();
        fs::path destination = stick.root();
        if (testCase.change == Change::removeFolderDuring)
            fs::create_directories(destination = stick.root() / "Family");

        std::function<void()> before;
        std::optional<engine::BundleWriteProgress> at;
        std::function<void()> during;
        switch (testCase.change) {
        case Change::fillBefore:
            before = [&] { stick.fillLeaving(4 << 20); };
            break;
        case Change::fillDuringPlayer:
            at = atThePlayer;
            during = [&] { stick.fillLeaving(64 << 10); };
            break;
        case Change::readOnlyBefore:
            before = [&] { ASSERT_TRUE(stick.turnReadOnly()); };
            break;
        case Change::readOnlyDuring:
            at = atTheThirdPhoto;
            during = [&] { ASSERT_TRUE(stick.turnReadOnly()); };
            break;
        case Change::unmountDuring:
            at = atTheThirdPhoto;
            during = [&] { stick.unmount(); };
            break;
        case Change::removeFolderDuring:
            at = atTheThirdPhoto;
            // Files the export makes meanwhile can keep a folder from going at the first try.
            during = [&] {
                std::error_code error;
                for (int tries = 0; tries < 100 && fs::exists(destination); ++tries)
                    fs::remove_all(destination, error);
                ASSERT_FALSE(fs::exists(destination)) << error.message();
            };
            break;
        }
        const Ending ending = exportTo(destination, before, at, during);
        EXPECT_EQ(ending.stage, Stage::failed);
        EXPECT_EQ(ending.words.rfind(testCase.opening, 0), 0u) << ending.words;
        std::string last = testCase.ending;
        if (const auto mark = last.find("%s"); mark != std::string::npos)
            last.replace(mark, 2, stick.root().string());
        EXPECT_TRUE(ending.words.ends_with(" " + last)) << ending.words;
        if (testCase.change == Change::fillBefore || testCase.change == Change::fillDuringPlayer) {
            EXPECT_TRUE(contains(ending.words, " more is needed. Free some space there or choose another destination, "
                                               "then export again."))
                << ending.words;
        }
        // What the stick holds now; once pulled out, its folder is the computer's again, and
        // nothing of the export was written there.
        EXPECT_EQ(namesIn(stick.root()), testCase.onStick);
    }
}

// The stick reports errors on a write, a flush or the move to the final name, or a driver
// drops the move without a word: the export fails on the stick, never on the photos.
TEST_F(ExportToAFailingStickTest, AStickReportingErrorsIsNeverBlamedOnThePhotos)
{
    const auto under = [](std::string part) {
        return [part](const std::string& path) { return contains(path, part); };
    };
    const auto named = [](std::string end) {
        return [end](const std::string& path) { return path.ends_with(end); };
    };
    using Call = InjectedFileFaults::Call;
    struct Case {
        const char* name;
        std::vector<InjectedFileFaults::Fault> faults;
        bool replacing;
    };
    const Case cases[] = {
        {"one full-size picture", {{Call::write, under("/media/full/"), EIO, 1}}, false},
        {"four originals", {{Call::write, under("/originals/"), EIO, 4}}, false},
        {"a small picture on a full stick", {{Call::write, under("/media/tile/"), ENOSPC, 1}}, false},
        {"the manifest's flush", {{Call::fsync, under("bundle.json"), EIO, 1}}, false},
        {"the stick's flush", {{Call::syncfs, under("Slideshow.partial"), EIO, 1}}, false},
        {"the move to the final name, dropped", {{Call::rename, named("/Slideshow"), 0, 1}}, false},
        {"replacing, both moves dropped",
         {{Call::rename, named("/Slideshow.replaced"), 0, 1}, {Call::rename, named("/Slideshow"), 0, 1}}, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TempDir stick;
        const fs::path destination = stick / "FAMILY";
        fs::create_directories(destination);
        std::string earlier;
        if (testCase.replacing) {
            const Ending first = exportTo(destination);
            ASSERT_EQ(first.stage, Stage::finished);
            earlier = testing_support::readFile(destination / "Slideshow" / "bundle.json");
        }
        Ending ending;
        {
            InjectedFileFaults faults(testCase.faults);
            ending = exportTo(destination);
            EXPECT_GE(faults.injected(), int(testCase.faults.size()));
        }
        EXPECT_EQ(ending.stage, Stage::failed);
        const std::string cause = testCase.faults.front().error == ENOSPC
            ? "There isn’t enough room on FAMILY"
            : "FAMILY reported errors while the slideshow was being saved, so it may be damaged. Try another stick.";
        EXPECT_EQ(ending.words.rfind(cause, 0), 0u) << ending.words;
        EXPECT_TRUE(ending.words.ends_with(" Nothing was left behind.")) << ending.words;
        EXPECT_FALSE(contains(ending.words, "couldn’t be read")) << ending.words;
        // The earlier slideshow is still there, whole; nothing else is.
        EXPECT_EQ(namesIn(destination),
                  testCase.replacing ? std::set<std::string>{"Slideshow"} : std::set<std::string>{});
        if (testCase.replacing) {
            EXPECT_EQ(testing_support::readFile(destination / "Slideshow" / "bundle.json"), earlier);
            expectWholeBundle(destination / "Slideshow", photoCount);
        }
    }
}

namespace {

// A program started for one test, killed with SIGKILL when the test is done with it.
class KilledChild {
public:
    KilledChild(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
    {
        std::vector<std::string> environment(extraEnvironment);
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        const auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> list;
            for (auto& string : strings)
                list.push_back(string.data());
            list.push_back(nullptr);
            return list;
        };
        std::vector<std::string> argv(arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&m_pid, argv.front().c_str(), &actions, nullptr, pointers(argv).data(),
                          pointers(environment).data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~KilledChild() { kill(); }
    KilledChild(const KilledChild&) = delete;
    KilledChild& operator=(const KilledChild&) = delete;

    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

} // namespace

// A `kill -9` while an export replaces the earlier slideshow, at each moment of the replace
// that leaves something behind: the next export there clears it before it starts, and an
// earlier slideshow whose name was left empty goes back under it rather than be lost.
TEST_F(ExportToAFailingStickTest, AKillDuringTheReplaceNeverCostsTheEarlierSlideshow)
{
    using Call = InjectedFileFaults::Call;
    enum Moment { settingAside, betweenTheMoves, removingTheEarlier };
    const char* const heldAt = "ORVELLA_TEST_REPLACE_HELD_AT";
    const char* const heldIn = "ORVELLA_TEST_REPLACE_DESTINATION";
    const char* const heldSays = "ORVELLA_TEST_REPLACE_HELD";
    if (const char* moment = std::getenv(heldAt)) {
        // The killed export, in its own process: one photo fewer than the earlier slideshow,
        // held at the moment until it is killed.
        items.pop_back();
        const std::string held = std::getenv(heldSays);
        auto manifestGone = std::make_shared<bool>(false);
        const int at = std::atoi(moment);
        const auto removal = [=](const std::string& path) {
            // Once its manifest is gone, the earlier slideshow is no longer known as one by it.
            if (*manifestGone)
                return contains(path, "/Slideshow.replaced/");
            *manifestGone = path.ends_with("/Slideshow.replaced/bundle.json");
            return false;
        };
        const auto matches = [=](const std::string& path) {
            const bool now = at == settingAside      ? path.ends_with("/Slideshow.replaced")
                             : at == betweenTheMoves ? path.ends_with("/Slideshow")
                                                     : removal(path);
            if (now)
                ::close(::open(held.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            return now;
        };
        InjectedFileFaults hold({{at == removingTheEarlier ? Call::remove : Call::rename, matches, 0, 1,
                                  std::chrono::minutes(2)}});
        exportTo(std::getenv(heldIn));
        std::_Exit(1);
    }

    struct Case {
        const char* name;
        Moment moment;
        std::set<std::string> killedWith;  // what the kill leaves
        int photosStanding;                // in the slideshow that stands once that is cleared
    };
    const Case cases[] = {
        {"as the earlier slideshow is set aside", settingAside, {"Slideshow", "Slideshow.partial"}, photoCount},
        {"between the two moves", betweenTheMoves, {"Slideshow.partial", "Slideshow.replaced"}, photoCount},
        {"while the earlier slideshow is removed, its manifest gone", removingTheEarlier, {"Slideshow", "Slideshow.replaced"},
         photoCount - 1},
    };
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TempDir stick;
        const fs::path destination = stick / "FAMILY";
        fs::create_directories(destination);
        ASSERT_EQ(exportTo(destination).stage, Stage::finished);
        const std::string earlier = testing_support::readFile(destination / "Slideshow" / "bundle.json");

        const fs::path held = stick / "held";
        KilledChild child({"/proc/self/exe", std::string("--gtest_filter=") + test->test_suite_name() + "." +
                                                 test->name()},
                          {std::string(heldAt) + "=" + std::to_string(testCase.moment),
                           std::string(heldIn) + "=" + destination.string(), std::string(heldSays) + "=" + held.string()});
        for (int waited = 0; waited < 1200 && !fs::exists(held) && child.running(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(held)) << "the replace was never held at that moment";
        child.kill();
        EXPECT_EQ(namesIn(destination), testCase.killedWith);

        // The next export clears what was left before its first photo, where it fails: the
        // slideshow under the name is whole, the earlier one where it was never replaced.
        Ending ending;
        {
            InjectedFileFaults failing({{Call::write, [](const std::string& path) { return contains(path, "/media/"); }}});
            ending = exportTo(destination);
        }
        EXPECT_EQ(ending.stage, Stage::failed);
        EXPECT_EQ(namesIn(destination), std::set<std::string>{"Slideshow"});
        expectWholeBundle(destination / "Slideshow", testCase.photosStanding);
        if (testCase.photosStanding == photoCount) {
            EXPECT_EQ(testing_support::readFile(destination / "Slideshow" / "bundle.json"), earlier);
        }

        ending = exportTo(destination);
        EXPECT_EQ(ending.stage, Stage::finished) << ending.words;
        EXPECT_EQ(namesIn(destination), std::set<std::string>{"Slideshow"});
        expectWholeBundle(destination / "Slideshow", photoCount);
    }
}

// A sound stick: "finished" with every photo on it, as the player reads it; a photo that is
// gone from the computer by the time of the export is the one left out.
TEST_F(ExportToAFailingStickTest, FinishedMeansEveryReadablePhotoIsOnTheStick)
{
    ScratchStick stick(48 << 20);
    if (stick.problem())
        GTEST_SKIP() << *stick.problem();
    Ending ending = exportTo(stick.root());
    ASSERT_EQ(ending.stage, Stage::finished) << ending.words;
    EXPECT_EQ(ending.words.rfind("8 items, ", 0), 0u) << ending.words;
    expectWholeBundle(*ending.bundle, photoCount);

    ending = exportTo(stick.root(), [&] { fs::remove(items[3].url); });
    ASSERT_EQ(ending.stage, Stage::finished) << ending.words;
    EXPECT_EQ(ending.words.rfind("7 items, ", 0), 0u) << ending.words;
    expectWholeBundle(*ending.bundle, photoCount - 1);
    EXPECT_EQ(namesIn(stick.root()), std::set<std::string>{"Slideshow"});
}

// A long video on a slow stick: the count line and the bar move while it is copied, rather than
// standing still until it is done, and never go back.
TEST_F(ExportToAFailingStickTest, ALongVideoOnASlowStickIsSeenToMoveWhileItIsCopied)
{
    ASSERT_NO_FATAL_FAILURE(addLongVideo());
    const TempDir stick;

    std::vector<std::string> whileCopied;
    std::vector<double> fractions;
    watching = [&](const ExportBundleViewModel& model) {
        if (model.stage() != Stage::exporting || !model.progressFraction()
            || model.progress()->phase != engine::BundleWritePhase::writingDerivatives)
            return;
        fractions.push_back(*model.progressFraction());
        const std::string line = model.progressCountText().value_or("");
        if (contains(line, "Service.avi (") && (whileCopied.empty() || whileCopied.back() != line))
            whileCopied.push_back(line);
    };
    // Each write of the video, in the bundle and as its original, waits as on a slow stick.
    InjectedFileFaults slow({{InjectedFileFaults::Call::write,
                              [&](const std::string& path) {
                                  return path.rfind(stick.path().string(), 0) == 0 && contains(path, ".avi");
                              },
                              0, -1, std::chrono::milliseconds(120)}});
    const Ending ending = exportTo(stick.path());
    ASSERT_EQ(ending.stage, Stage::finished) << ending.words;
    expectWholeBundle(*ending.bundle, photoCount + 1);

    EXPECT_GE(whileCopied.size(), 3u) << "the count line stood still while the video was copied";
    int lastPercent = 0;
    for (const std::string& line : whileCopied) {
        SCOPED_TRACE(line);
        const auto open = line.rfind('(');
        const int percent = std::stoi(line.substr(open + 1));
        EXPECT_GT(percent, lastPercent);
        EXPECT_LE(percent, 100);
        lastPercent = percent;
    }
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << "the bar went back while the items were written";
}

// Stop pressed while a long file is copied onto a slow stick, a video or the player's library,
// is heard within that copy: it ends after the write in hand rather than at the end of the
// file, nothing of the export stays on the stick, and the sheet says what it says for any Stop.
TEST_F(ExportToAFailingStickTest, StopIsHeardWhileALongFileIsCopied)
{
    ASSERT_NO_FATAL_FAILURE(addLongVideo());
    // A player whose library takes as many writes as the video.
    testing_support::writeFile(work / "resources" / "PortablePlayer" / "Tavrel" / "lib" / "libplayer.so",
                               std::string(10 << 20, 'p'));
    struct Case {
        const char* name;
        std::string copied;  // part of the copy's path on the stick
        std::function<bool(const ExportBundleViewModel&)> copying;
    };
    const Case cases[] = {
        {"a video", ".avi",
         [](const ExportBundleViewModel& model) { return contains(model.progressCountText().value_or(""), "Service.avi ("); }},
        {"the player", "/lib/libplayer.so",
         [](const ExportBundleViewModel& model) {
             return model.progress() && model.progress()->phase == engine::BundleWritePhase::copyingPlayer;
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TempDir stick;
        std::atomic<bool> stopped = false;
        std::atomic<int> writesAfterStop = 0;
        bool saidStopping = false;
        watching = [&](ExportBundleViewModel& model) {
            if (stopped || model.stage() != Stage::exporting || !testCase.copying(model))
                return;
            stopped = true;
            model.cancel();
            saidStopping = model.phaseLabel() == "Stopping…";
        };
        // Each write of that file waits as on a slow stick.
        InjectedFileFaults slow({{InjectedFileFaults::Call::write,
                                  [&](const std::string& path) {
                                      if (path.rfind(stick.path().string(), 0) != 0 || !contains(path, testCase.copied))
                                          return false;
                                      if (stopped)
                                          ++writesAfterStop;
                                      return true;
                                  },
                                  0, -1, std::chrono::milliseconds(250)}});
        const Ending ending = exportTo(stick.path());
        EXPECT_TRUE(stopped) << "the copy was never seen";
        EXPECT_TRUE(saidStopping);
        EXPECT_EQ(ending.stage, Stage::failed);
        EXPECT_EQ(ending.words, "Export cancelled. Nothing was left behind.");
        EXPECT_EQ(namesIn(stick.path()), std::set<std::string>{});
        // The file takes ten writes; one may be on its way, or begin, as Stop is pressed.
        EXPECT_LE(writesAfterStop, 1) << "the copy went on after Stop";
        watching = {};
    }
}
