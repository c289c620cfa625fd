/*
 * Checks how still photos are decoded, scaled and refused, at three levels: StillLoader::decode
 * called directly on files in a temporary folder, a PlayerEngine show whose full-size photo is cut
 * short, and the callback of ThreadedStillLoader. PictureStage gives the engine surfaces that all
 * write into one shared picture, which the test polls and then samples by colour. The last two
 * tests get their results through a task queue, so they wait with waitUntil before they look.
 */
#include "Player/StillLoader.h"

#include "PlayerFixture.h"
#include "support/TestSupport.h"
#include "support/MediaFixtures.h"
#include "support/ProcessUndecodable.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>

using namespace player;
using player_testing::PlayerBundle;
using testing_support::TempDir;

namespace {
// A BMP whose header claims a picture of width × height and holds no pixels at all.
std::string bmpHeader(std::int32_t width, std::int32_t height)
{
    // The 14-byte file header plus the 40-byte info header; fields left at zero include the
    // compression, which means plain uncompressed pixels.
    std::string bytes(54, '\0');
    // Copied with memcpy because offsets such as 2 and 10 are not aligned for a 32-bit write.
    auto put32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t value) { std::memcpy(&bytes[at], &value, 2); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54);
    // The pixels are said to start at 54, exactly where the file ends.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    return bytes;
}
// Keeps the last picture shown on any screen.
class PictureStage final : public PlayerStage {
public:
    std::unique_ptr<PlayerSurface> makeSurface(const PlayerScreen&, bool) override
    {
        struct Surface final : PlayerSurface {
            explicit Surface(std::shared_ptr<QImage> into) : shown(std::move(into)) {}
            // Replaces the picture behind the shared pointer, not the pointer, so the stage and
            // every surface see the same last image.
            void showImage(const QImage& image) override { *shown = image; }
            // Leaves the picture null, so a wait for a non-null one cannot be met by a holding
            // screen.
            void showHolding() override {}
            std::shared_ptr<QImage> shown;
        };
        return std::make_unique<Surface>(shown);
    }
    void installKeyCatcher() override {}
    void removeKeyCatcher() override {}
    std::shared_ptr<QImage> shown = std::make_shared<QImage>();
};
} // namespace

TEST(StillLoader, FitsThePhotoIntoTheScreensBoundsWithoutEnlargingIt)
{
    TempDir folder;
    media_fixtures::makeSolidPhoto(folder / "wide.jpg", {3000, 2000}, QColor(10, 200, 10), "JPEG");
    const auto fitted = StillLoader::decode(folder / "wide.jpg", QSize(1500, 1500));
    ASSERT_TRUE(fitted);
    // The width decides: 1500/3000 is 0.5 and 1500/2000 is 0.75, and the smaller factor gives 1500
    // × 1000.
    EXPECT_EQ(fitted->size(), QSize(1500, 1000));
    const auto small = StillLoader::decode(folder / "wide.jpg", QSize(8000, 8000));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(3000, 2000));
}

TEST(StillLoader, RefusesFromTheHeaderAPictureTooLargeToHoldAndFilesThatAreNoPicture)
{
    TempDir folder;
    testing_support::writeFile(folder / "huge.bmp", bmpHeader(20000, 20000));
    testing_support::writeFile(folder / "text.jpg", "not a photo");
    EXPECT_FALSE(StillLoader::decode(folder / "huge.bmp", QSize(1920, 1080)));
    EXPECT_FALSE(StillLoader::decode(folder / "text.jpg", QSize(1920, 1080)));
    EXPECT_FALSE(StillLoader::decode(folder / "absent.jpg", QSize(1920, 1080)));
}

TEST(StillLoader, APhotoCutShortIsRefusedInsteadOfShownHalfGrey)
{
    TempDir folder;
    media_fixtures::makeSolidPhoto(folder / "whole.jpg", {800, 600}, QColor(200, 30, 30), "JPEG");
    const auto bytes = testing_support::readFile(folder / "whole.jpg");
    // The header at the front survives, so the size can still be read and only later picture data
    // is missing.
    testing_support::writeFile(folder / "cut.jpg", bytes.substr(0, bytes.size() * 2 / 3));
    ASSERT_TRUE(StillLoader::decode(folder / "whole.jpg", QSize(1920, 1080)));
    EXPECT_FALSE(StillLoader::decode(folder / "cut.jpg", QSize(1920, 1080)));
}

TEST(StillLoader, TheShowStepsFromAPhotoCutShortToTheItemsNextRung)
{
    testing_support::FakeTime time;
    TempDir resume;
    PlayerBundle content;
    content.photo("a", true);
    // The manifest then states no size that the files written below, one of them cut, would
    // contradict; it must happen before the bundle is opened.
    for (auto& [key, asset] : content.manifest()["items"][0]["assets"].items())
        asset.erase("bytes");
    media_fixtures::makeSolidPhoto(content.root() / "media/full/a.jpg", {900, 600}, QColor(230, 20, 20), "JPEG");
    media_fixtures::makeSolidPhoto(content.root() / "media/tile/a-tile.jpg", {300, 200}, QColor(20, 20, 230), "JPEG");
    const auto full = testing_support::readFile(content.root() / "media/full/a.jpg");
    testing_support::writeFile(content.root() / "media/full/a.jpg", full.substr(0, full.size() / 2));

    auto stage = std::make_shared<PictureStage>();
    PlayerEngineServices services{stage, std::make_shared<ThreadedStillLoader>(platform::ThreadTaskQueue::shared()),
                                  nullptr, nullptr, resume.path()};
    services.probes = &platform::ThreadTaskQueue::shared();
    services.scheduler = &time.scheduler();
    services.undecodable = &testing_support::processUndecodable();
    services.displaySleep = &platform::DisplaySleepInhibitor::current();
    PlayerEngine show(content.open(), PlayerStyle::classic, std::nullopt, std::move(services));
    show.start({{"A", QRect(0, 0, 640, 480), 1}}, 0);
    // The fake time is never advanced here, so the tile has to come without waiting for a
    // scheduled delay.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !stage->shown->isNull(); }, std::chrono::seconds(30)));
    const QColor centre = stage->shown->pixelColor(stage->shown->width() / 2, stage->shown->height() / 2);
    EXPECT_GT(centre.blue(), 200) << "the whole tile, not the cut full-size photo";
    EXPECT_LT(centre.red(), 60);
    // Only the full-size rung is marked; the item itself stays in the play order.
    EXPECT_TRUE(show.bundle().items()[0]->undecodable().contains("full"));
    EXPECT_EQ(show.playOrder().size(), 1u);
}

TEST(StillLoader, AnswersOnTheMainThreadLater)
{
    TempDir folder;
    media_fixtures::makeSolidPhoto(folder / "a.png", {40, 30}, Qt::red, "PNG");
    ThreadedStillLoader loader(platform::ThreadTaskQueue::shared());
    // The outer optional tells whether an answer came, the inner one whether it holds a picture,
    // so a refusal is not mistaken for silence.
    std::optional<std::optional<QImage>> answer;
    loader.load(folder / "a.png", QSize(100, 100), [&](std::optional<QImage> image) { answer = std::move(image); });
    EXPECT_FALSE(answer) << "never within the call";
    ASSERT_TRUE(testing_support::waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->size(), QSize(40, 30));
}
