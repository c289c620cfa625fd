#include "Player/StillLoader.h"

#include "support/TestSupport.h"
#include "support/MediaFixtures.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstring>

using namespace player;
using testing_support::TempDir;

namespace {
// A BMP whose header claims a picture of width × height and holds no pixels at all.
std::string bmpHeader(std::int32_t width, std::int32_t height)
{
    std::string bytes(54, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t value) { std::memcpy(&bytes[at], &value, 2); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    return bytes;
}
} // namespace

TEST(StillLoader, FitsThePhotoIntoTheScreensBoundsWithoutEnlargingIt)
{
    TempDir folder;
    media_fixtures::makeSolidPhoto(folder / "wide.jpg", {3000, 2000}, QColor(10, 200, 10), "JPEG");
    const auto fitted = StillLoader::decode(folder / "wide.jpg", QSize(1500, 1500));
    ASSERT_TRUE(fitted);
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

TEST(StillLoader, AnswersOnTheMainThreadLater)
{
    TempDir folder;
    media_fixtures::makeSolidPhoto(folder / "a.png", {40, 30}, Qt::red, "PNG");
    ThreadedStillLoader loader;
    std::optional<std::optional<QImage>> answer;
    loader.load(folder / "a.png", QSize(100, 100), [&](std::optional<QImage> image) { answer = std::move(image); });
    EXPECT_FALSE(answer) << "never within the call";
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->size(), QSize(40, 30));
}
