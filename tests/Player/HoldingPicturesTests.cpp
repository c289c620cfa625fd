#include "Player/Views/HoldingPictures.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace player;
using testing_support::TempDir;
namespace fs = std::filesystem;

// What the stand-in shows is what the player's holding screen shows at that size, pixel for
// pixel, from a file that keeps only the middle: the ground around it is the stand-in's own.
TEST(HoldingPictures, EachScreenSizeGetsTheHoldingScreenAsTheStandInShowsIt)
{
    QImage logo(300, 100, QImage::Format_RGB32);
    logo.fill(QColor(30, 90, 160));
    struct Case {
        const char* name;
        std::optional<engine::OpenedBundleBranding> branding;
    };
    const Case cases[] = {
        {"the product's name", std::nullopt},
        {"a funeral home's name and logo",
         engine::OpenedBundleBranding("Rose & Sons", std::filesystem::path("/b/logo.png"), true, {})},
    };
    const std::vector<QSize> sizes = {{1920, 1080}, {1280, 1024}, {1920, 1080}, {3840, 2160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir run;
        ASSERT_FALSE(HoldingPictures::leave(run.path(), sizes, c.branding, logo));
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(run.path()))
            ++files;
        EXPECT_EQ(files, 3u) << "one picture per size";
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 1024), QSize(3840, 2160)}) {
            SCOPED_TRACE(size.width());
            const QImage shown = HoldingPictures::read(run.path(), size);
            ASSERT_EQ(shown.size(), size);
            EXPECT_EQ(shown, HoldingPictures::draw(size, c.branding, logo));
            // A 4K screen's picture stays a small file in the runtime folder, which is memory.
            EXPECT_LT(fs::file_size(run / ("holding-" + std::to_string(size.width()) + "x"
                                           + std::to_string(size.height()) + ".pixels")),
                      static_cast<std::uintmax_t>(size.width()) * size.height());
        }
        EXPECT_TRUE(HoldingPictures::read(run.path(), {800, 600}).isNull()) << "no picture for a size never shown";
    }
}
