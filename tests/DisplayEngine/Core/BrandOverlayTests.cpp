/*
 * Follows the brand overlay from its settings file to the pixels of its logo: lenient decoding,
 * saving, a choice held in memory over the file, placement arithmetic, image loading and the image
 * cache. Saving only hands the bytes to the process's lane of file writes, so a test that looks at
 * the file itself first calls landed(), while a load may come straight after a save. The settings
 * file's remembered state, the image cache and the log sink belong to the whole process, so the
 * fixture clears them around each test. Log lines are collected and compared exactly, which makes
 * an extra warning fail a test as surely as a missing one.
 */
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/BrandOverlayGeometry.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "Platform/Log.h"
#include "Platform/Tasks.h"
#include "support/InjectedFileFaults.h"
#include "support/MediaFixtures.h"
#include "support/SyncRecorder.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace engine;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Until the process's lane of file writes has made every write asked so far.
void landed() { platform::ThreadTaskQueue::fileWrites().waitForWorkers(); }

class BrandOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forgets the warnings already given; a warning is logged once, so one left from an
        // earlier test would keep this test's line out of the log.
        BrandOverlayFile::reset();
        BrandOverlayImageCache::shared().invalidate(std::nullopt);
        // The sink captures this fixture, so TearDown has to take it out before the fixture is
        // destroyed. Lines of other categories are dropped, or they would upset the exact
        // comparisons of logged.
        platform::Logger::setSink([this](platform::LogLevel, const std::string& category, const std::string& message) {
            if (category == "BrandOverlay")
                logged.push_back(message);
        });
    }
    void TearDown() override
    {
        // Comes first: a write still queued could otherwise log into a sink being removed, or land
        // after the reset and reach into the next test.
        landed();
        platform::Logger::setSink({});
        BrandOverlayFile::reset();
        BrandOverlayImageCache::shared().invalidate(std::nullopt);
    }

    // Goes straight to the disk, past save and its lane, so a test can put down text that save
    // would not produce, such as "[]".
    void writeSettingsFile(std::string_view contents) const { writeFile(BrandOverlayFile::fileURL(storage), contents); }

    // Messages in the order they came, with no lock around them; a test that expects a line from a
    // queued write reads this after landed().
    std::vector<std::string> logged;
    testing_support::TempDir folder;
    // Built on the process's own storage locations and not on folder, which holds just the
    // pictures the tests make.
    const EngineStorage storage{platform::StorageLocations::current(), std::string(EngineStorage::defaultAppName)};
};

TEST_F(BrandOverlayTest, ReadsEitherSpellingLeniently)
{
    struct Case {
        const char* name;
        const char* json;
        BrandOverlaySettings expected;
    };
    // Starts from the defaults and changes the named fields alone, so each case also checks that
    // the fields it leaves out keep their defaults.
    const auto with = [](auto change) {
        BrandOverlaySettings settings;
        change(settings);
        return settings;
    };
    // The capitalised spelling is preferred only while its value has the right type: "ten" is
    // passed over for sizePercent 4, and the number 1 does not count as true. Numbers out of range
    // are pulled to the nearest limit and not replaced by the default: size 40 becomes 15, opacity
    // -0.2 becomes 0 and margin 0.5 becomes 1. A path is judged here only for being blank; whether
    // it can be used is left to the loader.
    const std::vector<Case> cases = {
        {"PascalCase", R"({"Enabled":true,"ImagePath":"/l.png","Corner":"TopLeft","SizePercent":10,"Opacity":0.5,"MarginPercent":3})",
         with([](auto& s) { s.enabled = true; s.imagePath = "/l.png"; s.corner = OverlayCorner::topLeft; s.sizePercent = 10; s.opacity = 0.5; s.marginPercent = 3; })},
        {"camelCase", R"({"enabled":true,"imagePath":"/l.png","corner":"topright","sizePercent":4,"opacity":0.25,"marginPercent":5})",
         with([](auto& s) { s.enabled = true; s.imagePath = "/l.png"; s.corner = OverlayCorner::topRight; s.sizePercent = 4; s.opacity = 0.25; s.marginPercent = 5; })},
        {"capitalised wins", R"({"SizePercent":10,"sizePercent":4})", with([](auto& s) { s.sizePercent = 10; })},
        {"wrong type falls back to the other spelling", R"({"SizePercent":"ten","sizePercent":4,"Enabled":1,"enabled":true})",
         with([](auto& s) { s.sizePercent = 4; s.enabled = true; })},
        {"wrong types give defaults", R"({"Enabled":"yes","ImagePath":7,"Corner":3,"Opacity":null})", BrandOverlaySettings{}},
        {"clamped", R"({"sizePercent":40,"Opacity":-0.2,"MarginPercent":0.5})",
         with([](auto& s) { s.sizePercent = 15; s.opacity = 0; s.marginPercent = 1; })},
        {"opacity above one", R"({"Opacity":1.7})", with([](auto& s) { s.opacity = 1; })},
        {"corner trimmed, any case", R"({"Corner":" bottomleft "})", with([](auto& s) { s.corner = OverlayCorner::bottomLeft; })},
        {"corner with a space inside", R"({"Corner":"Bottom Left"})", BrandOverlaySettings{}},
        {"blank path", R"({"ImagePath":"   "})", BrandOverlaySettings{}},
        {"path kept as written", R"({"ImagePath":" /logo.png"})", with([](auto& s) { s.imagePath = " /logo.png"; })},
        {"relative path kept for the loader to refuse", R"({"ImagePath":"logo.png"})", with([](auto& s) { s.imagePath = "logo.png"; })},
        {"path holding ..", R"({"ImagePath":"/a/../b.png"})", with([](auto& s) { s.imagePath = "/a/../b.png"; })},
        {"empty object", "{}", BrandOverlaySettings{}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto decoded = BrandOverlayFile::decode(testCase.json);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, testCase.expected);
    }
    // Unlike an object with bad members, which still decodes to defaults, text that is not a whole
    // JSON object gives no value at all. That difference is what lets load warn about "[]" and
    // stay silent about "{}".
    for (const char* notAnObject : {"[]", "\"text\"", "12", "{", ""}) {
        SCOPED_TRACE(notAnObject);
        EXPECT_FALSE(BrandOverlayFile::decode(notAnObject).has_value());
    }
}

TEST_F(BrandOverlayTest, LoadFallsBackToDefaultsAndWarnsOnce)
{
    EXPECT_EQ(BrandOverlayFile::load(storage), BrandOverlaySettings{});
    EXPECT_TRUE(logged.empty()) << "no file is not a fault";

    writeSettingsFile("{}");
    EXPECT_EQ(BrandOverlayFile::load(storage), BrandOverlaySettings{});
    EXPECT_TRUE(logged.empty());

    // Valid JSON but not an object, so it counts as unreadable. The second load meets the same
    // text and must add no second line.
    writeSettingsFile("[]");
    EXPECT_EQ(BrandOverlayFile::load(storage), BrandOverlaySettings{});
    EXPECT_EQ(BrandOverlayFile::load(storage), BrandOverlaySettings{});
    EXPECT_EQ(logged, std::vector<std::string>{"brand_overlay.json could not be read; using defaults"});

    BrandOverlayFile::reset();
    // The file still holds "[]", so once the warning is forgotten this load logs it again: one
    // line before, two now.
    BrandOverlayFile::load(storage);
    EXPECT_EQ(logged.size(), 2u) << "reset forgets the warnings logged";
}

TEST_F(BrandOverlayTest, SaveWritesSortedPascalCaseAndRoundTrips)
{
    BrandOverlaySettings settings;
    settings.enabled = true;
    settings.corner = OverlayCorner::topLeft;
    settings.sizePercent = 20; // saved as given, normalised when read
    ASSERT_TRUE(BrandOverlayFile::save(storage, settings));
    landed();
    // Reads the bytes on disk, hence the wait above; load would have answered without it.
    const auto text = readFile(BrandOverlayFile::fileURL(storage));
    EXPECT_EQ(text.find("ImagePath"), std::string::npos) << "an absent path has no member";
    EXPECT_LT(text.find("\"Corner\""), text.find("\"Enabled\""));
    EXPECT_LT(text.find("\"Opacity\""), text.find("\"SizePercent\""));
    EXPECT_NE(text.find("\n"), std::string::npos) << "pretty-printed";

    // A copy, so that settings keeps its 20 for the second save below. Reading pulls 20 down to
    // the upper limit of 15.
    auto expected = settings;
    expected.sizePercent = 15;
    EXPECT_EQ(BrandOverlayFile::load(storage), expected);

    settings.imagePath = "/srv/logo.png";
    ASSERT_TRUE(BrandOverlayFile::save(storage, settings));
    // No wait for the lane is needed, because load answers with the newest save even while its
    // write is queued.
    EXPECT_EQ(BrandOverlayFile::load(storage).imagePath, std::optional<std::string>("/srv/logo.png"));
}

TEST_F(BrandOverlayTest, FailedSaveKeepsTheOldFile)
{
    BrandOverlaySettings settings;
    settings.enabled = true;
    ASSERT_TRUE(BrandOverlayFile::save(storage, settings));
    landed();
    const auto before = readFile(BrandOverlayFile::fileURL(storage));

    auto broken = settings;
    // JSON has no way to write NaN, so the save is refused in the call itself and returns false. A
    // disk failure comes later, on the lane, and cannot change the returned value.
    broken.opacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(BrandOverlayFile::save(storage, broken));
    // Lets the lane run dry first, so that a write queued by mistake would show up in the
    // comparison.
    landed();
    EXPECT_EQ(readFile(BrandOverlayFile::fileURL(storage)), before);
    EXPECT_EQ(logged, std::vector<std::string>{"brand_overlay.json could not be written"});
}

// The main program saves the overlay as a wall starts, on the thread that then paints every
// monitor: a disk that takes its time (here the lane held) never holds it, and a load meanwhile
// reads what was saved; the file takes each save whole and in turn.
TEST_F(BrandOverlayTest, ASaveNeverWaitsForTheDiskAndIsReadBackAsSaved)
{
    BrandOverlaySettings first;
    first.enabled = true;
    ASSERT_TRUE(BrandOverlayFile::save(storage, first));
    landed();
    const auto before = readFile(BrandOverlayFile::fileURL(storage));

    // Atomic because the recorder's callback runs on whichever thread does the sync, the lane's
    // worker included.
    std::atomic<int> syncsOnTheSavingThread = 0;
    const auto saving = std::this_thread::get_id();
    testing_support::SyncRecorder syncs([&](const testing_support::SyncRecorder::Sync&) {
        if (std::this_thread::get_id() == saving)
            ++syncsOnTheSavingThread;
    });
    QSemaphore disk;
    // Blocks the lane until disk is released, so the saves below queue up behind this task and
    // none can reach the file.
    platform::ThreadTaskQueue::fileWrites().run([&disk] { disk.acquire(); });
    BrandOverlaySettings last = first;
    // Each round changes both the corner and the path, so a load that answered with an earlier
    // save would be noticed.
    for (const auto corner : {OverlayCorner::topLeft, OverlayCorner::topRight, OverlayCorner::bottomLeft}) {
        last.corner = corner;
        last.imagePath = "/srv/logo-" + std::string(enumText(corner)) + ".png";
        ASSERT_TRUE(BrandOverlayFile::save(storage, last));
        EXPECT_EQ(BrandOverlayFile::load(storage), last) << "a load reads the save the disk has not taken yet";
    }
    EXPECT_EQ(readFile(BrandOverlayFile::fileURL(storage)), before) << "the disk has taken nothing yet";
    // Has to come before landed(), which would otherwise wait for ever on the blocked task.
    disk.release();
    landed();
    // Three writes were queued and the file ends with the bytes of the last, so none of the
    // earlier ones may overtake it.
    EXPECT_EQ(readFile(BrandOverlayFile::fileURL(storage)), *BrandOverlayFile::encode(last));
    EXPECT_EQ(BrandOverlayFile::load(storage), last);
    EXPECT_EQ(syncsOnTheSavingThread, 0);
    EXPECT_TRUE(logged.empty());
}

// A write the disk refuses is told in the log once the lane has tried it, the file keeps what it
// held, and a load reads that again.
TEST_F(BrandOverlayTest, AWriteTheDiskRefusesIsLoggedAndLeavesTheFileAsItWas)
{
    using testing_support::InjectedFileFaults;
    // Matches any path that contains the file's name, which leaves the writes of other files
    // alone.
    const auto named = [](const std::string& path) { return path.find("brand_overlay.json") != std::string::npos; };
    // The faults hit the stages of replacing a file: writing the bytes, flushing them and renaming
    // the result into place. The old contents must survive a failure at each of them.
    const struct {
        const char* name;
        std::vector<InjectedFileFaults::Fault> faults;
    } cases[] = {
        {"the disk reports an error as the file is flushed", {{InjectedFileFaults::Call::fsync, named, EIO, -1}}},
        {"the disk is full", {{InjectedFileFaults::Call::write, named, ENOSPC, -1}}},
        {"the rename is refused", {{InjectedFileFaults::Call::rename, named, EROFS, -1}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clears the remembered warnings and the collected lines, so each case can expect exactly
        // one line of its own.
        BrandOverlayFile::reset();
        logged.clear();
        BrandOverlaySettings old;
        old.enabled = true;
        old.imagePath = "/storage/branding/old.png";
        ASSERT_TRUE(BrandOverlayFile::save(storage, old));
        landed();
        const auto before = readFile(BrandOverlayFile::fileURL(storage));

        // The defaults differ from old in both enabled and imagePath, so a refused save that was
        // kept in memory would show in the final load.
        BrandOverlaySettings removed;
        {
            // The wait for the lane belongs inside this scope: the write runs later than save, and
            // if the faults were lifted first it would simply succeed.
            InjectedFileFaults faults(testCase.faults);
            EXPECT_TRUE(BrandOverlayFile::save(storage, removed)) << "the caller hears of the disk only through the log";
            landed();
            // Shows that the fault was really met; without this, a write that took another route
            // could pass the case unnoticed.
            EXPECT_GT(faults.injected(), 0);
        }
        EXPECT_EQ(logged, std::vector<std::string>{"brand_overlay.json could not be written"});
        EXPECT_EQ(readFile(BrandOverlayFile::fileURL(storage)), before);
        EXPECT_EQ(BrandOverlayFile::load(storage), old) << "a failed save is not read back";
    }
}

TEST_F(BrandOverlayTest, AChoiceHidesTheFileUntilCleared)
{
    BrandOverlaySettings onDisk;
    onDisk.enabled = true;
    ASSERT_TRUE(BrandOverlayFile::save(storage, onDisk));

    BrandOverlayChoice choice;
    // The save above may still be queued; the choice passes the question on to the file's load,
    // which already knows the saved value.
    EXPECT_EQ(choice.load(storage), onDisk) << "none chosen reads the file";
    BrandOverlaySettings inMemory;
    inMemory.corner = OverlayCorner::topRight;
    inMemory.opacity = 3;
    choice.set(inMemory);
    auto expected = inMemory;
    expected.opacity = 1;
    EXPECT_EQ(choice.load(storage), expected) << "the choice is normalised too";
    EXPECT_EQ(BrandOverlayFile::load(storage), onDisk) << "the file stays as it was";

    // An empty value clears the choice, which is not the same as choosing default settings: those
    // would go on hiding the file.
    choice.set(std::nullopt);
    EXPECT_EQ(choice.load(storage), onDisk);
}

TEST_F(BrandOverlayTest, SettingsEqualityTreatsNaNAsUnequal)
{
    BrandOverlaySettings a;
    a.sizePercent = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal even to itself, so settings that hold one never compare as unchanged;
    // normalized() replaces it with the default size of 6.
    EXPECT_FALSE(a == a);
    EXPECT_EQ(a.normalized().sizePercent, 6);
}

TEST_F(BrandOverlayTest, GeometryPlacesTheLogoInItsCorner)
{
    struct Case {
        OverlayCorner corner;
        QSizeF container;
        QSizeF image;
        double size;
        double margin;
        QRectF expected;
    };
    // Percentages are taken of 1080 in the first case: the logo's longer edge is 6% of it, 64.8,
    // and its 2:1 shape makes the height 32.4. The margin is 2%, 21.6, so x is 1920 - 21.6 - 64.8
    // = 1833.6 and y is 1080 - 21.6 - 32.4 = 1026. In the third case size 100 is cut to 15 and
    // margin 0 raised to 1, and in the last NaN gives the defaults 6 and 2.
    const std::vector<Case> cases = {
        {OverlayCorner::bottomRight, {1920, 1080}, {400, 200}, 6, 2, {1833.6, 1026.0, 64.8, 32.4}},
        {OverlayCorner::topLeft, {2000, 1000}, {100, 400}, 10, 1, {10, 10, 25, 100}},
        {OverlayCorner::topRight, {1000, 1000}, {100, 100}, 100, 0, {1000 - 10 - 150, 10, 150, 150}},
        {OverlayCorner::bottomLeft, {1000, 1000}, {100, 100}, NAN, NAN, {20, 1000 - 20 - 60, 60, 60}},
    };
    for (const auto& c : cases) {
        const auto frame = BrandOverlayGeometry::frame(c.corner, c.container, c.image, c.size, c.margin);
        EXPECT_NEAR(frame.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(frame.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(frame.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(frame.height(), c.expected.height(), 1e-9);
    }
    // A zero, negative, infinite or NaN width in either the container or the image gives an empty
    // rectangle, so no such number reaches the painting as a position.
    for (const QSizeF bad : {QSizeF(0, 100), QSizeF(-1, 100), QSizeF(INFINITY, 100), QSizeF(NAN, 100)}) {
        EXPECT_TRUE(BrandOverlayGeometry::frame(OverlayCorner::topLeft, bad, {10, 10}, 6, 2).isEmpty());
        EXPECT_TRUE(BrandOverlayGeometry::frame(OverlayCorner::topLeft, {100, 100}, bad, 6, 2).isEmpty());
    }
}

TEST_F(BrandOverlayTest, LoaderRefusesUnsafeMissingAndBrokenLogos)
{
    const auto logo = folder / "logo.png";
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    media_fixtures::saveImage(picture, logo);
    writeFile(folder / "broken.png", "not a picture");

    struct Case {
        std::string path;
        const char* warning;
    };
    // The first three are refused for how the path is written, even where, as with "..", it would
    // resolve to the good logo. A folder does exist, so it gets past the check for a missing file
    // and fails at decoding.
    const std::vector<Case> cases = {
        {"logo.png", "Brand overlay image path is not a safe absolute path; overlay hidden"},
        {" " + logo.string(), "Brand overlay image path is not a safe absolute path; overlay hidden"},
        {(folder / "sub" / ".." / "logo.png").string(), "Brand overlay image path is not a safe absolute path; overlay hidden"},
        {(folder / "absent.png").string(), "Brand overlay image file is missing; overlay hidden"},
        {(folder / "broken.png").string(), "Brand overlay image could not be decoded; overlay hidden"},
        {folder.path().string(), "Brand overlay image could not be decoded; overlay hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        logged.clear();
        EXPECT_FALSE(loadBrandOverlayImage(c.path).has_value());
        EXPECT_EQ(logged, std::vector<std::string>{c.warning});
        // logged was cleared for this case, but the loader's memory of warnings goes by path and
        // stays, so asking again adds nothing.
        loadBrandOverlayImage(c.path);
        EXPECT_EQ(logged.size(), 1u) << "each warning once per path";
    }
    // The same logo loads once its path is absolute and plain, and a picture this small keeps its
    // own size.
    const auto loaded = loadBrandOverlayImage(logo.string());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->size(), QSize(40, 20));
}

TEST_F(BrandOverlayTest, LoaderDecodesNoLargerThanAScreenDrawsAndCapsPixels)
{
    const auto large = folder / "large.png";
    // The shape is 4:1, so once the long edge is cut to the limit the height must be a quarter of
    // it.
    media_fixtures::makeSolidPhoto(large, {4000, 1000}, Qt::blue);
    const auto loaded = loadBrandOverlayImage(large.string());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->width(), BrandOverlayImageCache::decodedLongEdge);
    EXPECT_EQ(loaded->height(), BrandOverlayImageCache::decodedLongEdge / 4);

    // A JPEG whose frame header claims 20000 x 20000 pixels is refused before any decoding.
    const auto bomb = folder / "bomb.jpg";
    media_fixtures::makeSolidPhoto(bomb, {8, 8}, Qt::white, "JPEG");
    auto bytes = readFile(bomb);
    // FF C0 opens the baseline frame header. Two bytes of length and one of sample precision
    // follow the marker, which puts the height at offset 5 and the width at offset 7.
    const auto frame = bytes.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    for (const std::size_t offset : {frame + 5, frame + 7}) { // height, then width, big-endian
        // 20000 is 0x4E20, so the bytes become 0x4E and 0x20. The picture data stays that of 8 x 8
        // pixels; only the claimed size grows, to 400 million pixels.
        bytes[offset] = static_cast<char>(20000 >> 8);
        bytes[offset + 1] = static_cast<char>(20000 & 0xFF);
    }
    writeFile(bomb, bytes);
    logged.clear();
    EXPECT_FALSE(loadBrandOverlayImage(bomb.string()).has_value());
    EXPECT_EQ(logged, std::vector<std::string>{"Brand overlay image could not be decoded; overlay hidden"});
}

TEST_F(BrandOverlayTest, CacheRemembersFailuresUntilInvalidated)
{
    auto& cache = BrandOverlayImageCache::shared();
    const auto path = (folder / "later.png").string();
    // A missing file, a blank path and no path at all each answer with no image; the first of
    // these failures is now remembered under its path.
    EXPECT_FALSE(cache.image(path).has_value());
    EXPECT_FALSE(cache.image(std::string("   ")).has_value());
    EXPECT_FALSE(cache.image(std::nullopt).has_value());

    media_fixtures::makeSolidPhoto(path, {10, 10}, Qt::green);
    EXPECT_FALSE(cache.image(path).has_value()) << "a failed load stays cached";
    // Forgets this one path, so the next request goes back to the disk and finds the new file.
    cache.invalidate(path);
    EXPECT_TRUE(cache.image(path).has_value());

    std::filesystem::remove(path);
    EXPECT_TRUE(cache.image(path).has_value()) << "decoded once, kept";
    // No path means forget them all. The file is gone by now, so the reload fails, which proves
    // the earlier answer came from memory.
    cache.invalidate(std::nullopt);
    EXPECT_FALSE(cache.image(path).has_value());
}

TEST_F(BrandOverlayTest, ARememberedLogoIsAnsweredWithoutReadingItsFile)
{
    auto& cache = BrandOverlayImageCache::shared();
    const auto gone = (folder / "gone.png").string();
    QImage read(40, 20, QImage::Format_RGB32);
    read.fill(Qt::yellow);
    // No file was ever written at this path, so an image can only come from what is handed over
    // here.
    cache.remember(gone, read);
    ASSERT_TRUE(cache.image(gone).has_value());
    EXPECT_EQ(cache.image(gone)->size(), QSize(40, 20));

    // A load that failed elsewhere stays failed, whatever the file holds now.
    const auto there = (folder / "there.png").string();
    media_fixtures::makeSolidPhoto(there, {10, 10}, Qt::green);
    // An empty value records a failure. It has to win over the good picture on disk, or a load
    // that failed elsewhere would be tried again here.
    cache.remember(there, std::nullopt);
    EXPECT_FALSE(cache.image(there).has_value());
    cache.invalidate(std::nullopt);
}

} // namespace
