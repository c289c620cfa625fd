/*
 * Checks how a chosen picture becomes the stored logo. Imports go through LogoImporter with the
 * fixture's storage folder and yield either a LogoImport describing the written branding/logo.png
 * or a LogoImportFailure, and storedSize reads the file back from disk, so that what was reported
 * is compared with what was kept. A refused file must leave the earlier logo as it was and log
 * nothing, while a failed write is logged.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/Branding/LogoImporter.h"
#include "support/MediaFixtures.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace orvella;

namespace {

class LogoImportTest : public ::testing::Test {
protected:
    // Paints one opaque rectangle on a transparent picture; an empty rectangle leaves it wholly
    // transparent. The painter is a temporary and ends with its statement, before the image is
    // saved.
    std::filesystem::path picture(const std::string& name, QSize size, QRect visible, const char* format = "PNG")
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(visible, QColor(200, 30, 30));
        return media_fixtures::saveImage(image, storage.root() / name, format);
    }
    LogoImportResult import(const std::filesystem::path& file)
    {
        return LogoImporter::importLogo(file, storage.storageFolder());
    }
    QSize storedSize() const
    {
        return QImage(QString::fromStdString((storage.storageFolder() / "branding" / "logo.png").string())).size();
    }
    model_testing::StorageFixture storage;
};

TEST_F(LogoImportTest, TrimsThenScalesToTheLongestSide)
{
    struct Case {
        const char* name;
        QSize size;
        QRect visible;
        const char* format;
        QSize stored;
    };
    // First case: of 2000 by 1000 the visible 1800 by 800 is kept, then scaled by 1024 / 1800, so
    // 800 becomes 455. The second stores 10 by 10 although a 31 pixel side is refused further
    // down, so the lower limit applies to the picture as it was before trimming. JPEG carries no
    // alpha, so nothing marks a margin to trim.
    const Case cases[] = {
        {"margins trimmed then scaled", {2000, 1000}, {100, 100, 1800, 800}, "PNG", {1024, 455}},
        {"small visible square", {40, 40}, {15, 15, 10, 10}, "PNG", {10, 10}},
        {"never enlarged", {32, 32}, {0, 0, 32, 32}, "PNG", {32, 32}},
        {"fully transparent kept whole", {64, 48}, {}, "PNG", {64, 48}},
        {"no alpha never trimmed", {300, 200}, {10, 10, 20, 20}, "JPEG", {300, 200}},
        {"large photo decoded near the kept size", {6000, 3000}, {0, 0, 6000, 3000}, "JPEG", {1024, 512}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto file = picture(std::string(testCase.name) + "." + QString(testCase.format).toLower().toStdString(),
                                  testCase.size, testCase.visible, testCase.format);
        const auto result = import(file);
        ASSERT_TRUE(std::holds_alternative<LogoImport>(result));
        const auto& stored = std::get<LogoImport>(result);
        EXPECT_EQ(stored.relativePath, "branding/logo.png");
        EXPECT_EQ(stored.originalName, file.filename().string());
        EXPECT_EQ(stored.pixelSize, QSizeF(testCase.stored));
        EXPECT_EQ(storedSize(), testCase.stored);
    }
}

TEST_F(LogoImportTest, RefusalsLeaveTheEarlierLogo)
{
    ASSERT_TRUE(std::holds_alternative<LogoImport>(import(picture("first.png", {64, 64}, {0, 0, 64, 64}))));
    testing_support::writeFile(storage.root() / "logo.svgz", "x");
    testing_support::writeFile(storage.root() / "logo.pdf", "x");
    testing_support::writeFile(storage.root() / "notes.txt", "x");
    testing_support::writeFile(storage.root() / "noextension", "x");
    testing_support::writeFile(storage.root() / "broken.png", "not a png at all");
    testing_support::writeFile(storage.root() / "empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // A missing file counts as undecodable, like a damaged one. The last case is 31 by 500: the
    // short side decides, and 32 is accepted in the test above.
    const std::pair<std::filesystem::path, LogoImportFailure> cases[] = {
        {storage.root() / "logo.svgz", LogoImportFailure::vectorNotSupported},
        {storage.root() / "logo.pdf", LogoImportFailure::vectorNotSupported},
        {storage.root() / "notes.txt", LogoImportFailure::unsupportedFormat},
        {storage.root() / "noextension", LogoImportFailure::unsupportedFormat},
        {storage.root() / "broken.png", LogoImportFailure::undecodable},
        {storage.root() / "absent.png", LogoImportFailure::undecodable},
        {storage.root() / "empty.svg", LogoImportFailure::undecodable},
        {picture("narrow.png", {31, 500}, {0, 0, 31, 500}), LogoImportFailure::tooSmall},
    };
    for (const auto& [file, failure] : cases) {
        SCOPED_TRACE(file.filename().string());
        const auto result = import(file);
        ASSERT_TRUE(std::holds_alternative<LogoImportFailure>(result));
        EXPECT_EQ(std::get<LogoImportFailure>(result), failure);
    }
    EXPECT_EQ(storedSize(), QSize(64, 64));
    EXPECT_TRUE(storage.logMessages().empty());
}

TEST_F(LogoImportTest, UpperCaseExtensionsAndSvgAreRenderedAtTheLongestSide)
{
    const auto upper = picture("Logo.PNG", {50, 40}, {0, 0, 50, 40});
    EXPECT_TRUE(std::holds_alternative<LogoImport>(import(upper)));

    const auto svg = storage.root() / "mark.svg";
    testing_support::writeFile(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                                    "<rect width=\"100\" height=\"50\" fill=\"#336699\"/></svg>");
    const auto result = import(svg);
    ASSERT_TRUE(std::holds_alternative<LogoImport>(result));
    // The 100 by 50 drawing is rendered up to the longest side of 1024, since a vector loses
    // nothing by it; a bitmap is not enlarged.
    EXPECT_EQ(std::get<LogoImport>(result).pixelSize, QSizeF(1024, 512));

    const auto thin = storage.root() / "thin.svg";
    testing_support::writeFile(thin, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"40\">"
                                     "<rect width=\"2000\" height=\"40\" fill=\"#336699\"/></svg>");
    // Here the rendered size is what counts: 2000 by 40 comes down to 1024 by about 20, which is
    // too small, though the 40 it declares would pass for a bitmap.
    EXPECT_EQ(import(thin), LogoImportResult(LogoImportFailure::tooSmall));
}

TEST_F(LogoImportTest, AFailedWriteIsLoggedAndRemovingIsQuiet)
{
    // There is no logo yet, and removing it must not log: the single message counted below belongs
    // to the write.
    LogoImporter::removeLogo(storage.storageFolder());
    std::filesystem::create_directories(storage.storageFolder());
    // A regular file under the folder's name keeps the branding directory from being created,
    // which makes the write fail whatever rights the user has.
    testing_support::writeFile(storage.storageFolder() / "branding", "a file where the folder goes");
    EXPECT_EQ(import(picture("ok.png", {64, 64}, {0, 0, 64, 64})), LogoImportResult(LogoImportFailure::writeFailed));
    const auto messages = storage.logMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Logo could not be written: ")) << messages[0];

    // With the obstacle gone the same picture imports, so the failed attempt left nothing that
    // blocks the next.
    std::filesystem::remove(storage.storageFolder() / "branding");
    ASSERT_TRUE(std::holds_alternative<LogoImport>(import(picture("ok.png", {64, 64}, {0, 0, 64, 64}))));
    LogoImporter::removeLogo(storage.storageFolder());
    EXPECT_FALSE(std::filesystem::exists(storage.storageFolder() / "branding" / "logo.png"));
    EXPECT_TRUE(std::filesystem::is_directory(storage.storageFolder() / "branding"));
}

} // namespace
