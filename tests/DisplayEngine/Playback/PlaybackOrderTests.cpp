/*
 * Checks the order in which photos are played and the forecast of which photos come next. The
 * ordering tests build lists of items, pass them through sortedImages with one sort mode and
 * compare the names or ids that come out. The language tests change the process-wide default
 * QLocale around a thread of their own and put it back. The last test plays out several screens
 * that claim photos from one shared table, and compares upcomingIndices with the photos a screen
 * then really reaches.
 */
#include "DisplayEngine/Playback/PlaybackOrder.h"

#include "support/TestItemIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>
#include <map>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <utime.h>

using testing_support::freshItemId;
using testing_support::newItem;

using engine::ImageItem;
using engine::SortMode;

namespace {

std::vector<std::string> names(const std::vector<ImageItem>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.url.filename().string());
    return result;
}

// Counts from the zero of TimePoint. The date test relies on file times using the same scale,
// since it places a metadata date of 2000 between file times of 1000 and 3000.
platform::TimePoint at(std::int64_t seconds) { return platform::TimePoint{} + std::chrono::seconds(seconds); }

// The file must exist, as utime changes times and creates nothing. ASSERT_EQ leaves only this
// helper when it fails, so the calling test records the failure but runs on.
void setModificationTime(const std::filesystem::path& file, std::int64_t seconds)
{
    utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
}

TEST(PlaybackOrder, NaturalCaseInsensitivePathOrder)
{
    std::vector<ImageItem> items;
    for (const char* name : {"photo10.jpg", "IMG_10.jpg", "photo2.jpg", "img_2.jpg", "Photo1.jpg", "b.jpg", "A.jpg"})
        items.emplace_back(freshItemId(), std::filesystem::path("/f") / name);
    EXPECT_EQ(names(engine::sortedImages(items, SortMode::sequential, engine::systemUniformRandom())),
              (std::vector<std::string>{"A.jpg", "b.jpg", "img_2.jpg", "IMG_10.jpg", "Photo1.jpg", "photo2.jpg",
                                        "photo10.jpg"}));
    EXPECT_LT(engine::compareNaturally("/a/IMG_2.jpg", "/a/img_10.jpg"), 0);
}

// The order a run whose language is `locale` plays the names in: each thread makes its collator
// once, for the language of its start.
std::vector<std::string> sequentialIn(const char* locale, const std::vector<std::string>& shuffled)
{
    std::vector<ImageItem> items;
    for (const auto& name : shuffled)
        items.emplace_back(freshItemId(), std::filesystem::path("/Service/media") / name);
    // The default locale belongs to the whole process, so it is kept here and put back below, or
    // later tests would sort by this language.
    const QLocale before;
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    std::vector<std::string> order;
    // A new thread has no collator yet and so takes up the locale set above. The join comes before
    // the default is restored and before order is read.
    std::thread([&] {
        order = names(engine::sortedImages(items, SortMode::sequential, engine::systemUniformRandom()));
    }).join();
    QLocale::setDefault(before);
    return order;
}

// Run again by the payload stage with the ICU data the player carries, which keeps only what the
// player reads: each language's collation rules must be among it, or its names fall back to
// the root order without a word.
TEST(PlaybackOrder, NamesFollowTheRulesOfTheRunsLanguage)
{
    struct Case {
        const char* locale;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        // Numbers by their value, case and accents second to the letters.
        {"en_US", {"anna 2.jpg", "Anna 10.jpg", "Elsa.jpg", "Émile.jpg", "Eva.jpg", "Örjan.jpg", "Zoë.jpg"}},
        {"C", {"anna 2.jpg", "Anna 10.jpg", "Elsa.jpg", "Émile.jpg", "Eva.jpg", "Örjan.jpg", "Zoë.jpg"}},
        // Å, Ä and Ö are letters of their own after Z.
        {"sv_SE", {"anna 2.jpg", "Anna 10.jpg", "Elsa.jpg", "Émile.jpg", "Eva.jpg", "Zoë.jpg", "Åsa.jpg", "Ängla.jpg",
                   "Örjan.jpg"}},
        // Ä is an A, Ö an O.
        {"de_DE", {"Ängla.jpg", "anna 2.jpg", "Anna 10.jpg", "Åsa.jpg", "Elsa.jpg", "Émile.jpg", "Eva.jpg", "Örjan.jpg",
                   "Zoë.jpg"}},
        // Ö follows O.
        {"tr_TR", {"anna 2.jpg", "Anna 10.jpg", "Elsa.jpg", "Émile.jpg", "Eva.jpg", "Örjan.jpg", "Zoë.jpg"}},
        // Ä follows Z, Ö after it.
        {"fi_FI", {"anna 2.jpg", "Anna 10.jpg", "Elsa.jpg", "Émile.jpg", "Eva.jpg", "Zoë.jpg", "Åsa.jpg", "Ängla.jpg",
                   "Örjan.jpg"}},
    };
    for (const auto& each : cases) {
        auto shuffled = each.expected;
        std::reverse(shuffled.begin(), shuffled.end());
        // Reversing and then rotating by two turns positions 0 to 6 into 4 3 2 1 0 6 5, so the
        // input is neither sorted nor exactly backwards. The rotation needs at least two names in
        // a case.
        std::rotate(shuffled.begin(), shuffled.begin() + 2, shuffled.end());
        EXPECT_EQ(sequentialIn(each.locale, shuffled), each.expected) << each.locale;
    }
}

TEST(PlaybackOrder, UpperCaseFollowsTheRulesOfTheLanguage)
{
    struct Case {
        const char* locale;
        const char* text;
        const char* upper;
    };
    for (const Case& each : std::vector<Case>{{"sv_SE", "åsa ängla örjan", "ÅSA ÄNGLA ÖRJAN"},
                                              {"de_DE", "straße", "STRASSE"},
                                              {"tr_TR", "ilgi ışık", "İLGİ IŞIK"},
                                              {"en_US", "ilgi", "ILGI"},
                                              {"el_GR", "άλφα", "ΑΛΦΑ"}}) {
        EXPECT_EQ(QLocale(QString::fromLatin1(each.locale)).toUpper(QString::fromUtf8(each.text)),
                  QString::fromUtf8(each.upper))
            << each.locale;
    }
}

// The three keys are /b.jpg, /m/middle.jpg and /z.jpg. Sorting by file path alone would give the
// exact reverse, from /a/cache/1 to /z/cache/2, and sorting by relative path alone would put the
// local item first with its /a.jpg.
TEST(PlaybackOrder, CloudItemsSortByRelativePathAndLocalOnesByFilePath)
{
    engine::CloudSource source;
    ImageItem cloudZ = newItem("/a/cache/1", "/z.jpg", 0, false, engine::AnimationType::none, source);
    ImageItem cloudB = newItem("/z/cache/2", "/b.jpg", 0, false, engine::AnimationType::none, source);
    ImageItem local = newItem("/m/middle.jpg", "/a.jpg");
    const auto sorted = engine::sortedImages({cloudZ, local, cloudB}, SortMode::sequential, engine::systemUniformRandom());
    EXPECT_EQ(sorted[0].id, cloudB.id);
    EXPECT_EQ(sorted[1].id, local.id);
    EXPECT_EQ(sorted[2].id, cloudZ.id);
}

// The dates in the expected order are none, none, 1000, 2000 and 3000. Items without a date come
// first and keep their input order, which is why missing-b stays ahead of missing-a; sorting them
// by name would swap them.
TEST(PlaybackOrder, DateOrdersPreferMetadataThenTheFileAndAreStable)
{
    testing_support::TempDir folder;
    for (const char* name : {"old.jpg", "new.jpg", "tagged.jpg"})
        testing_support::writeFile(folder / name, "x");
    setModificationTime(folder / "old.jpg", 1000);
    setModificationTime(folder / "new.jpg", 3000);
    setModificationTime(folder / "tagged.jpg", 9000);

    ImageItem newer = newItem(folder / "new.jpg");
    ImageItem older = newItem(folder / "old.jpg");
    ImageItem tagged = newItem(folder / "tagged.jpg");
    engine::ImageMetadata metadata;
    metadata.modifiedDate = at(2000); // wins over the file's date
    tagged.metadata = metadata;
    ImageItem missingA = newItem(folder / "missing-a.jpg");
    ImageItem missingB = newItem(folder / "missing-b.jpg");

    const auto sorted = engine::sortedImages({newer, missingB, tagged, older, missingA}, SortMode::modifiedDate,
                                             engine::systemUniformRandom());
    EXPECT_EQ(names(sorted), (std::vector<std::string>{"missing-b.jpg", "missing-a.jpg", "old.jpg", "tagged.jpg",
                                                       "new.jpg"}));
}

TEST(PlaybackOrder, CreationDatesComeFromMetadataOrTheFilesBirthTime)
{
    testing_support::TempDir folder;
    testing_support::writeFile(folder / "a.jpg", "x");
    const auto birth = engine::fileCreationDate(folder / "a.jpg");
    if (birth) { // only where the file system records birth times
        EXPECT_LE(*birth, platform::TimePoint(std::chrono::system_clock::now()));
    }
    EXPECT_FALSE(engine::fileCreationDate(folder / "none.jpg"));

    ImageItem first = newItem(folder / "none-1.jpg");
    engine::ImageMetadata metadata;
    metadata.createdDate = at(5);
    first.metadata = metadata;
    ImageItem unknown = newItem(folder / "none-2.jpg");
    // The undated item is second in the input and the other is dated only five seconds after zero,
    // so it can come first only if a missing date counts as earlier than that.
    const auto sorted = engine::sortedImages({first, unknown}, SortMode::creationDate, engine::systemUniformRandom());
    EXPECT_EQ(sorted[0].id, unknown.id) << "an unreadable date sorts as the distant past";
}

TEST(PlaybackOrder, RandomOrderIsAPermutation)
{
    std::vector<ImageItem> items;
    for (int index = 0; index < 50; ++index)
        items.emplace_back(freshItemId(), "/r/" + std::to_string(index) + ".jpg");
    auto shuffled = engine::sortedImages(items, SortMode::random, engine::systemUniformRandom());
    // Must stop the test on a mismatch, because shuffled is indexed by the positions of items
    // below. Equal size and finding each distinct item together make a permutation.
    ASSERT_EQ(shuffled.size(), items.size());
    for (const auto& item : items)
        EXPECT_NE(std::find(shuffled.begin(), shuffled.end(), item), shuffled.end());
    bool anyMoved = false;
    for (std::size_t index = 0; index < items.size(); ++index)
        anyMoved |= !(shuffled[index] == items[index]);
    EXPECT_TRUE(anyMoved);
}

} // namespace

// What one of several screens that never show a photo together is expected to show at its next
// two steps is what it shows, whether they step together on one tick or one after another, from
// the start on, where they all show the first photo.
TEST(PlaybackOrder, UpcomingIndicesAreWhatScreensAvoidingEachOthersPhotosShowNext)
{
    const struct {
        const char* name;
        int screens;
        bool together; // all on one tick, else one after another
        int count;
        bool loops;
    } cases[] = {
        {"one screen", 1, true, 10, true},
        {"three screens on one tick", 3, true, 20, true},
        {"three screens in turn", 3, false, 20, true},
        {"two screens on one tick, the list wrapping", 2, true, 9, true},
        {"three screens in turn, the list ending", 3, false, 14, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        struct Screens {
            std::vector<int> current;
            std::map<int, int> holder; // photo index -> screen
            // The lookup claims an index through emplace, which inserts only when nobody holds it:
            // once screen 0 has index 1, a claim by screen 1 returns false and changes nothing.
            // The new photo is claimed before the old one is released.
            void step(int screen, int count, bool loops)
            {
                const int from = current[std::size_t(screen)];
                const int to = engine::nextClaimableIndex(from, count, engine::TransitionDirection::forward, loops, [&](int index) {
                    return holder.emplace(index, screen).second;
                });
                if (to != from) {
                    // At the start all screens show photo 0 but only screen 0 holds it, so a
                    // screen moving off a photo may release it only if the claim is its own.
                    if (const auto held = holder.find(from); held != holder.end() && held->second == screen)
                        holder.erase(held);
                    current[std::size_t(screen)] = to;
                }
            }
        };
        Screens screens{std::vector<int>(std::size_t(testCase.screens), 0), {{0, 0}}};
        // The order of the steps: every screen on each tick, or one screen a tick in turn.
        std::vector<int> order;
        // With three screens both modes give the sequence 0 1 2 0 1 2; they differ in length, 120
        // steps against 40, and in where the screens rest.
        for (int tick = 0; tick < 40; ++tick) {
            for (int screen = 0; screen < testCase.screens; ++screen) {
                if (testCase.together || screen == tick % testCase.screens)
                    order.push_back(screen);
            }
        }
        // On one tick the screens rest only when the next step belongs to screen 0 again. In turn,
        // a rest follows each step.
        const auto restsAfter = [&](std::size_t at) {
            return !testCase.together || at + 1 == order.size() || order[at + 1] == 0;
        };
        // Judged while the screens rest, before the step at `next`.
        const auto judge = [&](std::size_t next, const std::string& when) {
            const auto nextStep = [&](int screen) {
                return std::find(order.begin() + std::ptrdiff_t(next), order.end(), screen) - order.begin();
            };
            for (int screen = 0; screen < testCase.screens; ++screen) {
                // Counts the other screens on the same photo whose next step comes later than this
                // one's. At the start with three screens that is 2 for screen 0, 1 for screen 1
                // and 0 for screen 2.
                int steppingAfter = 0;
                for (int other = 0; other < testCase.screens; ++other) {
                    steppingAfter += other != screen && screens.current[std::size_t(other)] == screens.current[std::size_t(screen)]
                        && nextStep(other) > nextStep(screen);
                }
                const auto predicted = engine::upcomingIndices(
                    screens.current[std::size_t(screen)], testCase.count, testCase.loops, testCase.screens, 2,
                    [&](int index) { return screens.holder.count(index) != 0; }, steppingAfter);
                std::vector<int> shown;
                // The steps ahead are played on a copy, so judging leaves the real run untouched.
                // A step that does not move the screen adds nothing to shown.
                Screens later = screens;
                for (std::size_t ahead = next; ahead < order.size() && shown.size() < 2; ++ahead) {
                    const int before = later.current[std::size_t(order[ahead])];
                    later.step(order[ahead], testCase.count, testCase.loops);
                    if (order[ahead] == screen && later.current[std::size_t(screen)] != before)
                        shown.push_back(later.current[std::size_t(screen)]);
                }
                // Fewer than two moves may be left near the end of order or of a list that does
                // not loop, so just the common part is compared.
                const std::size_t compared = std::min(predicted.size(), shown.size());
                ASSERT_EQ(std::vector<int>(predicted.begin(), predicted.begin() + std::ptrdiff_t(compared)),
                          std::vector<int>(shown.begin(), shown.begin() + std::ptrdiff_t(compared)))
                    << "screen " << screen << " " << when;
                // Without this, a prediction that came back empty would pass the shortened
                // comparison.
                if (testCase.loops) {
                    EXPECT_EQ(predicted.size(), 2u);
                }
            }
        };
        judge(0, "at the start");
        for (std::size_t at = 0; at + 1 < order.size(); ++at) {
            screens.step(order[at], testCase.count, testCase.loops);
            if (restsAfter(at))
                judge(at + 1, "after step " + std::to_string(at));
        }
    }
}

