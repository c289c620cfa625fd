/*
 * Makes small pictures with known colours, passes them through the decoder, encoder and animation
 * reader, and compares the sizes, pixels, headers and error texts that come back. Most tests write
 * a file into a temporary folder, decode it at a long edge and check its corners, or measure how
 * far it lies from a reference picture scaled down by Qt. Tests that need an outside program skip
 * themselves, or leave that format out, when it is not installed. Two tests run in a process of
 * their own, because they check which image format libraries the process has loaded.
 */
#include "Platform/Imaging/AnimatedImage.h"
#include "Platform/Imaging/HeifDecoder.h"
#include "Platform/Imaging/ImageDataCompleteness.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/Imaging/ImageEncoder.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTransform>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <link.h>
#include <sys/stat.h>

using namespace platform;
using namespace media_fixtures;
using testing_support::TempDir;

namespace {

// The corners are listed top left, top right, bottom left, bottom right, as the picture is shown
// and not as it is stored.
struct OrientationCase {
    int orientation;
    QSize displayedSize;
    Corners corners;
};

TEST(ImageDecoder, AppliesEveryExifOrientationToThePixels)
{
    // Orientation 6 is shown a quarter turn clockwise, so the stored bottom left (blue) comes to
    // the top left and the stored top left (red) to the top right, giving blue, red, white, green.
    // Orientations 6 and 8 also swap the sides, 64x32 to 32x64, while 3 keeps them.
    const OrientationCase cases[] = {
        {1, {64, 32}, {red, green, blue, white}},
        {3, {64, 32}, {white, blue, green, red}},
        {6, {32, 64}, {blue, red, white, green}},
        {8, {32, 64}, {green, white, red, blue}},
    };
    TempDir folder;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.orientation);
        const auto file = writeOrientedJpeg(folder / "photo.jpg", {64, 32}, testCase.orientation);

        const auto header = readImageHeader(file);
        // The lines below dereference the result, so a failure has to end the test here instead of
        // only being recorded. The same holds for the other ASSERT checks on decoded results.
        ASSERT_TRUE(header) << header.error();
        EXPECT_EQ(header->format, "jpeg");
        // The stored size ignores the orientation, so it stays 64x32 even where the displayed size
        // is 32x64.
        EXPECT_EQ(header->storedSize, QSize(64, 32));
        EXPECT_EQ(header->displayedSize, testCase.displayedSize);
        EXPECT_EQ(header->orientation, testCase.orientation);
        EXPECT_FALSE(header->hasAlpha);

        const auto decoded = decodeImage(file);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->image.size(), testCase.displayedSize);
        EXPECT_EQ(decoded->image.format(), QImage::Format_RGB32);
        EXPECT_TRUE(cornersNear(decoded->image, testCase.corners));
    }
}

// The long edge applies to the picture as shown: 4000x3000 with orientation 6 is shown as
// 3000x4000, and at 1200 it becomes 900x1200. Had the limit been applied to the other side, the
// result would have been 1200x1600. The 800x600 picture is already below 1200 and keeps its size.
TEST(ImageDecoder, ScalesToTheLongEdgeAfterOrientationAndNeverEnlarges)
{
    struct Case {
        QSize stored;
        int orientation;
        int longEdge;
        QSize expected;
    };
    const Case cases[] = {
        {{4000, 3000}, 1, 1200, {1200, 900}},
        {{4000, 3000}, 1, 2160, {2160, 1620}},
        {{4000, 3000}, 6, 1200, {900, 1200}},
        {{4000, 3000}, 8, 2160, {1620, 2160}},
        {{800, 600}, 1, 1200, {800, 600}},
        {{1001, 1}, 1, 500, {500, 1}},
    };
    TempDir folder;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.stored.width() << "x" << testCase.stored.height() << " o"
                                        << testCase.orientation << " @" << testCase.longEdge);
        const auto file = writeOrientedJpeg(folder / "big.jpg", testCase.stored, testCase.orientation);
        const auto decoded = decodeImage(file, testCase.longEdge);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->image.size(), testCase.expected);
        // The header goes on describing the full picture after scaling, so a caller can still
        // learn the original size from a shrunk decode.
        EXPECT_EQ(decoded->header.displayedSize, orientedSize(testCase.stored, testCase.orientation));
        // The 1001x1 picture has one row, so it has no separate top and bottom corners to compare
        // and only its size is checked.
        if (testCase.stored.height() > 1) {
            const Corners upright = testCase.orientation == 6 ? Corners{blue, red, white, green}
                                  : testCase.orientation == 8 ? Corners{green, white, red, blue}
                                                              : Corners{red, green, blue, white};
            EXPECT_TRUE(cornersNear(decoded->image, upright));
        }
    }
}

// Long edges that a 1600x1200 JPEG reaches by shrinking 5/8, 6/8, 1/2 and 1/8 in the decoder,
// one just under the full size that no shrink serves, and one not evenly divisible.
TEST(ImageDecoder, ShrinksJpegsByEighthsToExactlyTheRequestedSize)
{
    struct Case {
        int orientation;
        int longEdge;
        QSize expected;
        Corners corners;
    };
    // Only orientations 1 and 6 occur in the cases below, so two sets of corners are enough.
    const Corners upright{red, green, blue, white};
    const Corners turned{blue, red, white, green};
    // The short side is three quarters of the long edge, rounded half up: 1150 gives 862.5 and so
    // 863, 150 gives 112.5 and so 113, 999 gives 749.25 and so 749. For 1500 even 7/8 of 1600,
    // which is 1400, is too small, so that size can't be reached by shrinking by eighths and then
    // scaling down.
    const Case cases[] = {
        {1, 1000, {1000, 750}, upright},
        {1, 1150, {1150, 863}, upright},
        {6, 800, {600, 800}, turned},
        {1, 200, {200, 150}, upright},
        {6, 150, {113, 150}, turned},
        {1, 1500, {1500, 1125}, upright},
        {6, 999, {749, 999}, turned},
    };
    TempDir folder;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << "o" << testCase.orientation << " @" << testCase.longEdge);
        const auto file = writeOrientedJpeg(folder / "photo.jpg", {1600, 1200}, testCase.orientation);
        const auto decoded = decodeImage(file, testCase.longEdge);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->image.size(), testCase.expected);
        EXPECT_EQ(decoded->image.format(), QImage::Format_RGB32);
        EXPECT_EQ(decoded->header.displayedSize, orientedSize({1600, 1200}, testCase.orientation));
        EXPECT_TRUE(cornersNear(decoded->image, testCase.corners));
    }
}

// This pins down the arithmetic that other tests here rely on when they take their expected sizes
// from sizeForLongEdge.
TEST(ImageDecoder, SizeForLongEdgeRoundsTheShortSideHalfUpAndKeepsAtLeastOnePixel)
{
    EXPECT_EQ(sizeForLongEdge({4000, 3000}, 1200), QSize(1200, 900));
    EXPECT_EQ(sizeForLongEdge({3000, 4000}, 2160), QSize(1620, 2160));
    // The short side would be 1 * 500 / 1001, just under a half, which rounds to 0; it is raised
    // to 1 because an image with no rows is empty.
    EXPECT_EQ(sizeForLongEdge({1001, 1}, 500), QSize(500, 1));
    EXPECT_EQ(sizeForLongEdge({3, 2}, 2), QSize(2, 1));  // 1.333 rounds down
    EXPECT_EQ(sizeForLongEdge({4, 3}, 2), QSize(2, 2));  // 1.5 rounds up
    EXPECT_EQ(sizeForLongEdge({800, 600}, 1200), QSize(800, 600));
    // A long edge of 0 means no limit, not an empty picture.
    EXPECT_EQ(sizeForLongEdge({800, 600}, 0), QSize(800, 600));
}

TEST(ImageDecoder, KeepsAlphaOfAPngAndReportsItFromTheHeader)
{
    TempDir folder;
    // Only the left 20 of the 40 columns are painted, so the pixel at x 5 must come back opaque
    // and the one at x 35 fully transparent.
    QImage withAlpha(40, 20, QImage::Format_ARGB32);
    withAlpha.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is encoded on the next line.
    QPainter(&withAlpha).fillRect(0, 0, 20, 20, red);
    writeBytes(folder / "alpha.png", encoded(withAlpha, "png"));
    writeBytes(folder / "opaque.png", encoded(quadrantImage({40, 20}), "png"));

    const auto alphaHeader = readImageHeader(folder / "alpha.png");
    ASSERT_TRUE(alphaHeader) << alphaHeader.error();
    EXPECT_TRUE(alphaHeader->hasAlpha);
    EXPECT_EQ(alphaHeader->format, "png");
    const auto decoded = decodeImage(folder / "alpha.png");
    ASSERT_TRUE(decoded) << decoded.error();
    // A picture with alpha comes back premultiplied, whereas the JPEGs in the tests above come
    // back as RGB32.
    EXPECT_EQ(decoded->image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(decoded->image.pixelColor(5, 5).alpha(), 255);
    EXPECT_EQ(decoded->image.pixelColor(35, 5).alpha(), 0);

    const auto opaque = readImageHeader(folder / "opaque.png");
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->hasAlpha);
}

// A JPEG shrunk while decoding keeps its embedded profile as well as a full-size PNG does.
TEST(ImageDecoder, ConvertsAnotherColourSpaceToSrgb)
{
    struct Case {
        const char* name;
        const char* format;
        int longEdge;
        QSize expected;
    };
    // The PNG is decoded at its own size, as its long edge is 0, and the JPEG at a quarter,
    // 400x300 to 100x75, so the colour conversion is checked both with and without shrinking.
    const Case cases[] = {{"p3.png", "png", 0, {400, 300}}, {"p3.jpg", "jpeg", 100, {100, 75}}};
    TempDir folder;
    QImage image(400, 300, QImage::Format_RGB32);
    const QColor p3Colour(40, 160, 90);
    image.fill(p3Colour);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // The expected colour comes from Qt's own transformation, so the decoder is checked against an
    // independent result and not against numbers written down here.
    const QColor expected =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(p3Colour);
    // If the conversion left this colour as it was, a decoder that ignored the profile would pass
    // too. This check makes sure the chosen colour can tell the two apart.
    ASSERT_NE(expected, p3Colour);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        writeBytes(folder / testCase.name, encoded(image, testCase.format));
        const auto decoded = decodeImage(folder / testCase.name, testCase.longEdge);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->image.size(), testCase.expected);
        // The picture is one flat colour, so any pixel would do. The tolerance of 6 below leaves
        // room for JPEG loss and rounding.
        const QColor actual = decoded->image.pixelColor(decoded->image.width() / 2, decoded->image.height() / 2);
        EXPECT_TRUE(near(actual, expected, 6)) << actual.name().toStdString() << " vs " << expected.name().toStdString();
    }
}

TEST(ImageDecoder, FailuresSayWhatAndWhere)
{
    TempDir folder;
    testing_support::writeFile(folder / "notes.jpg", "this is not a photo");
    std::filesystem::create_directories(folder / "folder.jpg");
    // A plain open of a pipe for reading blocks until something opens it for writing, and nothing
    // here does. A decoder that opened it that way would hang this test instead of returning an
    // error.
    ASSERT_EQ(mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);

    // Four ways to fail: contents that are no picture, no file at all, a folder, and a pipe. Each
    // must give the same kind of message with the full path in it, and reading the header alone
    // must fail as well.
    for (const char* name : {"notes.jpg", "missing.jpg", "folder.jpg", "pipe.jpg"}) {
        SCOPED_TRACE(name);
        const auto file = folder / name;
        const auto decoded = decodeImage(file, 100);
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().find("Cannot decode"), std::string::npos) << decoded.error();
        EXPECT_NE(decoded.error().find(file.string()), std::string::npos) << decoded.error();
        EXPECT_FALSE(readImageHeader(file));
    }
}

TEST(ImageDecoder, TruncatedJpegAndPngAreIncomplete)
{
    TempDir folder;
    // The JPEG carries an EXIF segment, so the check for completeness also has to get past
    // metadata that stands before the picture data.
    const QByteArray jpeg = withExifOrientation(encoded(quadrantImage({300, 200}), "jpeg"), 6);
    const QByteArray png = encoded(quadrantImage({300, 200}), "png");
    writeBytes(folder / "whole.jpg", jpeg);
    writeBytes(folder / "cut.jpg", jpeg.left(jpeg.size() / 2));
    writeBytes(folder / "whole.png", png);
    // A PNG ends with a closing chunk of 12 bytes. Cutting 20 removes all of it and 8 bytes before
    // it, so the file is cut near its very end, unlike the JPEG, which loses half.
    writeBytes(folder / "cut.png", png.left(png.size() - 20));

    EXPECT_TRUE(imageDataComplete(folder / "whole.jpg"));
    EXPECT_FALSE(imageDataComplete(folder / "cut.jpg"));
    EXPECT_TRUE(imageDataComplete(folder / "whole.png"));
    EXPECT_FALSE(imageDataComplete(folder / "cut.png"));
    // A file that does not exist counts as incomplete; the answer is a plain no and not a separate
    // error.
    EXPECT_FALSE(imageDataComplete(folder / "missing.png"));
}

TEST(ImageEncoder, WritesJpegAndPngWithoutMetadata)
{
    TempDir folder;
    QImage image = quadrantImage({64, 32});
    // The text and the colour space are set only so that the test can see them dropped: the file
    // read back must have neither text keys nor an embedded profile.
    image.setText("Description", "private note");
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));

    const auto jpegBytes = writeImageFile(image, folder / "out.jpg", ImageFileType::jpeg);
    ASSERT_TRUE(jpegBytes) << jpegBytes.error();
    // On success the writer returns the number of bytes written, which must agree with the size on
    // disk.
    EXPECT_EQ(*jpegBytes, std::filesystem::file_size(folder / "out.jpg"));
    QImageReader jpegReader(qpath(folder / "out.jpg"));
    EXPECT_EQ(jpegReader.format(), "jpeg");
    const QImage jpeg = jpegReader.read();
    EXPECT_TRUE(jpeg.textKeys().isEmpty());
    EXPECT_FALSE(jpeg.colorSpace().isValid());
    EXPECT_TRUE(cornersNear(jpeg, {red, green, blue, white}));
    // The raw bytes are searched as well, because an EXIF block need not show up among the text
    // keys that Qt reports.
    EXPECT_EQ(testing_support::readFile(folder / "out.jpg").find("Exif"), std::string::npos);

    QImage translucent(16, 16, QImage::Format_ARGB32_Premultiplied);
    translucent.fill(Qt::transparent);
    translucent.setText("Comment", "private note");
    ASSERT_TRUE(writeImageFile(translucent, folder / "out.png", ImageFileType::png));
    const QImage png(qpath(folder / "out.png"));
    EXPECT_TRUE(png.hasAlphaChannel());
    EXPECT_EQ(png.pixelColor(3, 3).alpha(), 0);
    EXPECT_TRUE(png.textKeys().isEmpty());

    // The writer does not create the parent folder. It fails, and the message must contain the
    // path.
    const auto failed = writeImageFile(image, folder / "no-such-folder" / "out.jpg", ImageFileType::jpeg);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("no-such-folder"), std::string::npos);
}

TEST(ImageEncoder, JpegQualityDefaultsTo85)
{
    TempDir folder;
    QImage noise(128, 128, QImage::Format_RGB32);
    // The pattern jumps from pixel to pixel, red by 37 for each step across, so there is much
    // detail for the quality setting to throw away and the file sizes differ clearly. It is
    // computed and not random, so each run encodes the same picture.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 7 + y * 53) % 256, (x * y) % 256));
    const auto atDefault = writeImageFile(noise, folder / "default.jpg", ImageFileType::jpeg);
    const auto at85 = writeImageFile(noise, folder / "85.jpg", ImageFileType::jpeg, 85);
    const auto at50 = writeImageFile(noise, folder / "50.jpg", ImageFileType::jpeg, 50);
    ASSERT_TRUE(atDefault && at85 && at50);
    // Equal bytes, and not merely equal sizes, show that leaving the quality out is the same as
    // passing 85. The comparison with 50 below shows that the setting has an effect at all.
    EXPECT_EQ(testing_support::readFile(folder / "default.jpg"), testing_support::readFile(folder / "85.jpg"));
    EXPECT_GT(*at85, *at50);
}

// The parameter is the file extension, which also decides how the animation is made: WebP within
// the test, GIF with ImageMagick.
class AnimatedImageTest : public testing::TestWithParam<const char*> {};

TEST_P(AnimatedImageTest, ReadsFrameCountAndPerFrameDelays)
{
    TempDir folder;
    const auto file = folder / (std::string("anim.") + GetParam());
    if (std::string(GetParam()) == "webp") {
        QImage frame(24, 16, QImage::Format_RGB32);
        std::vector<AnimationFrame> frames;
        // The three delays differ, so delays that were swapped, or one delay repeated for all
        // frames, would be noticed.
        for (const auto& [colour, milliseconds] : {std::pair{red, 100}, {blue, 300}, {green, 500}}) {
            frame.fill(colour);
            frames.push_back({frame, milliseconds});
        }
        writeBytes(file, animatedWebp(frames));
    } else {
        if (!haveTool("convert"))
            GTEST_SKIP() << "ImageMagick convert is not installed";
        // ImageMagick counts delays in hundredths of a second, so 10, 30 and 50 are the same 100,
        // 300 and 500 milliseconds that the WebP frames get. Both formats can then share the
        // checks below.
        ASSERT_TRUE(runTool("convert", {"-size", "24x16", "-delay", "10", "xc:red", "-delay", "30", "xc:blue",
                                        "-delay", "50", "xc:green", "-loop", "0", qpath(file)}));
    }
    const auto animation = readAnimation(file);
    ASSERT_TRUE(animation) << animation.error();
    EXPECT_EQ(animation->size, QSize(24, 16));
    EXPECT_EQ(animation->frameCount, 3);
    EXPECT_EQ(animation->frameDelaysMilliseconds, (std::vector<int>{100, 300, 500}));

    // The second argument caps how many frames are read: with 2, the animation of three frames
    // reports 2 and does not fail.
    const auto limited = readAnimation(file, 2);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->frameCount, 2);
}

INSTANTIATE_TEST_SUITE_P(GifAndWebP, AnimatedImageTest, testing::Values("gif", "webp"));

TEST(AnimatedImage, AStillImageHasOneFrameAndGarbageFails)
{
    TempDir folder;
    writeBytes(folder / "still.png", encoded(quadrantImage({8, 8}), "png"));
    const auto still = readAnimation(folder / "still.png");
    ASSERT_TRUE(still) << still.error();
    EXPECT_EQ(still->frameCount, 1);

    // The text starts with a real GIF signature, so the file is recognised as a GIF and the
    // failure has to come from what is missing after it.
    testing_support::writeFile(folder / "bad.gif", "GIF89a but nothing else");
    const auto bad = readAnimation(folder / "bad.gif");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("bad.gif"), std::string::npos);
}

TEST(HeifDecoder, DecodesAHeicUprightAtTheLongEdge)
{
    if (!haveTool("heif-enc"))
        GTEST_SKIP() << "heif-enc is not installed";
    TempDir folder;
    writeBytes(folder / "source.png", encoded(quadrantImage({128, 64}), "png"));
    ASSERT_TRUE(runTool("heif-enc", {"-q", "90", qpath(folder / "source.png"), "-o", qpath(folder / "photo.heic")}));

    const auto header = readImageHeader(folder / "photo.heic");
    ASSERT_TRUE(header) << header.error();
    // The header names the format heif, although the file's extension is heic.
    EXPECT_EQ(header->format, "heif");
    EXPECT_EQ(header->displayedSize, QSize(128, 64));
    EXPECT_FALSE(header->hasAlpha);

    const auto full = decodeImage(folder / "photo.heic");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->image.size(), QSize(128, 64));
    // The stored corners come back in their upright order, since the source picture has no
    // rotation.
    EXPECT_TRUE(cornersNear(full->image, {red, green, blue, white}));

    const auto small = decodeImage(folder / "photo.heic", 32);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.size(), QSize(32, 16));

    // The literal is in two pieces because the f of ftyp is a hex digit and would otherwise be
    // read as part of \x18. The length of 24 is given because the text begins with null bytes and
    // would end at once without it. The first four bytes hold the box size, 0x18 or 24, so the
    // file is one whole type box with no picture after it.
    testing_support::writeFile(folder / "broken.heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0heicmif1", 24));
    const auto broken = decodeImage(folder / "broken.heic");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("broken.heic"), std::string::npos);
}

// Red and green ramps across and down, blue high in two opposite quarters and low in the others.
QImage testPattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const int width = size.width();
    const int height = size.height();
    // Dividing by the size less one lets the ramps reach 255 in the last column and row, so both
    // sides must be at least 2 or this divides by zero. At 640x480, x 320 gives a red of 127 and x
    // 639 gives 255. Blue is 230 in the top left and bottom right quarters and 20 in the other
    // two.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / (width - 1), y * 255 / (height - 1),
                                      (x < width / 2) == (y < height / 2) ? 230 : 20));
    return image;
}

// The differences are in channel steps from 0 to 255. The mean takes in the pixels along the edges
// between the quarters, while the worst leaves them out.
struct Difference {
    double mean = 0;
    int worst = 0;
};

// How far a picture of testPattern is from the full picture smoothly scaled to its size, per
// channel: on average, and at worst away from the hard edges between the quarters, where any
// two ways of scaling differ. Only the top `rows` are compared when given.
Difference differenceFromScaled(const QImage& shown, const QImage& full, int rows = -1)
{
    // The aspect ratio is ignored because the short side of the shown picture was rounded: 650x494
    // at 620 is 620x471, not quite the same shape. Without this the two pictures could differ in
    // size and could not be compared pixel by pixel.
    const QImage expected = full.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The band is two pixels to either side of the middle: for a width of 160 it covers columns 78
    // to 82.
    const auto nearEdge = [](int position, int length) { return std::abs(position - length / 2) <= 2; };
    long total = 0;
    Difference difference;
    const int height = rows < 0 ? shown.height() : std::min(rows, shown.height());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            // Red, green and blue are counted separately, so an error in one channel is not hidden
            // by the other two.
            for (const int channel : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                total += std::abs(channel);
                if (!nearEdge(x, shown.width()) && !nearEdge(y, shown.height()))
                    difference.worst = std::max(difference.worst, std::abs(channel));
            }
        }
    // The sum is divided by the rows really compared times 3 channels, so the mean stays
    // comparable when only the top rows are looked at.
    difference.mean = double(total) / (double(shown.width()) * height * 3);
    return difference;
}

TEST(HeifDecoder, APictureShownSmallerIsTheFullPictureScaled)
{
    // Shown smaller, a HEIC is scaled in luma and chroma and turned into RGB only then; it
    // must look like libheif's own full-size RGB scaled down, whatever matrix and range.
    if (!haveTool("heif-enc"))
        GTEST_SKIP() << "heif-enc is not installed";
    TempDir folder;
    const QImage source = testPattern(QSize(640, 480));
    writeBytes(folder / "source.png", encoded(source, "png"));
    struct Case {
        const char* name;
        QStringList options;
    };
    // Each set of options makes the same source into a file with another matrix or range. Reading
    // the planes with a fixed matrix would shift the colours in at least one of them.
    for (const Case& tested : {Case{"BT.601, full range", {}},
                               Case{"BT.709, limited range", {"--matrix_coefficients", "1", "--full_range_flag", "0"}},
                               Case{"BT.2020, full range", {"--matrix_coefficients", "9"}}}) {
        SCOPED_TRACE(tested.name);
        const std::filesystem::path file = folder / "photo.heic";
        ASSERT_TRUE(runTool("heif-enc", QStringList{"-q", "95"} + tested.options +
                                            QStringList{qpath(folder / "source.png"), "-o", qpath(file)}));
        const auto full = decodeImage(file);
        const auto shown = decodeImage(file, 160);
        ASSERT_TRUE(full && shown);
        EXPECT_EQ(shown->header.displayedSize, QSize(640, 480));
        // differenceFromScaled scales its reference to whatever size it is given, so it would not
        // notice a wrong size. The size therefore has to be checked first.
        ASSERT_EQ(shown->image.size(), QSize(160, 120));
        // An 8-bit 4:2:0 picture never goes through full-size RGB.
        const auto planar = decodeHeifShrunk(file, 160);
        // Without a value here, decodeImage could still give a good picture by way of full-size
        // RGB, and the comparison further down would pass without testing the planes. The equality
        // below then shows that decodeImage hands out this very result.
        ASSERT_TRUE(planar.has_value()) << "the luma and chroma planes were not used";
        EXPECT_EQ(shown->image, *planar);
        const Difference difference = differenceFromScaled(shown->image, full->image);
        EXPECT_LT(difference.mean, 2.0);
        EXPECT_LT(difference.worst, 8);
    }
}

// What Qt's own JPEG reader makes of a file, turned by its EXIF: the picture ours must look like.
QImage readByQt(const std::filesystem::path& file)
{
    // The format is named, so the JPEG reader is used whatever the file is called. A failed read
    // gives a null image, and converting that keeps it null, so callers check isNull.
    QImageReader reader(qpath(file), "jpeg");
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// A 650x494 picture: shrunk in the DCT and averaged down (200), decoded whole and averaged down
// (620, which no shrink covers) and at its own size.
constexpr int jpegLongEdges[] = {200, 620, 0};

TEST(ImageDecoder, AJpegIsQtsPictureAtTheSizeShownAtEveryChromaSampling)
{
    // A colour JPEG is averaged down in luma and chroma as libjpeg hands over its rows, or
    // placed as they come at its own size; whatever the chroma sampling, and at a size no block
    // divides evenly, it must look like Qt's full picture scaled down. The quarters meet on a
    // pixel edge shown too.
    if (!haveTool("cjpeg"))
        GTEST_SKIP() << "cjpeg is not installed";
    TempDir folder;
    // Neither 650 nor 494 is a multiple of 8 or 16, so the last blocks across and down are only
    // partly filled at each of the chroma samplings below.
    const QImage source = testPattern(QSize(650, 494));
    writeBytes(folder / "source.ppm", encoded(source, "ppm"));
    // The sampling is across by down: 1x1 keeps chroma at full size, 2x1 halves it across, 1x2
    // halves it down and 2x2 halves it both ways.
    for (const char* sampling : {"1x1", "2x1", "1x2", "2x2"}) {
        const std::filesystem::path file = folder / "photo.jpg";
        ASSERT_TRUE(runTool("cjpeg", {"-quality", "95", "-sample", sampling, "-outfile", qpath(file),
                                      qpath(folder / "source.ppm")}));
        const QImage full = readByQt(file);
        ASSERT_FALSE(full.isNull());
        // At 200 the picture is 200x152. At 620 it is 620x471, and 7/8 of 650 is only 569, so it
        // has to be decoded whole and reduced afterwards. At 0 it stays 650x494.
        for (const int longEdge : jpegLongEdges) {
            SCOPED_TRACE(testing::Message() << sampling << " @" << longEdge);
            const auto shown = decodeImage(file, longEdge);
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->image.size(), sizeForLongEdge(QSize(650, 494), longEdge));
            const Difference difference = differenceFromScaled(shown->image, full);
            EXPECT_LT(difference.mean, 2.0);
            EXPECT_LT(difference.worst, 8);
        }
    }
}

TEST(ImageDecoder, AJpegIsQtsPictureTurnedAndScaledWhateverItsKind)
{
    // A JPEG is shrunk in the DCT, averaged down as its rows come (or placed as they come at
    // its own size) and written turned upright in one go; each kind must look like Qt's full
    // picture, turned as Qt turns it, scaled down. A file cut short still decodes, its top as
    // the whole file's.
    if (!haveTool("cjpeg") || !haveTool("convert"))
        GTEST_SKIP() << "cjpeg or ImageMagick convert is not installed";
    TempDir folder;
    writeBytes(folder / "source.ppm", encoded(testPattern(QSize(650, 494)), "ppm"));
    // The file made goes between the arguments before and after it.
    const auto made = [&](const QString& program, const QStringList& before, const char* name, const QStringList& after) {
        // cjpeg wants the output right after its -outfile option, convert wants it last, which is
        // why the arguments come in two lists.
        const std::filesystem::path file = folder / name;
        // ASSERT can only be used in a function that returns nothing, and this one returns bytes.
        // A failure is recorded here, and the check for empty results after the three calls stops
        // the test.
        EXPECT_TRUE(runTool(program, before + QStringList{qpath(file)} + after)) << name;
        QFile written(qpath(file));
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    };
    const QString source = qpath(folder / "source.ppm");
    const QByteArray baseline = made("cjpeg", {"-quality", "95", "-outfile"}, "baseline.jpg", {source});
    const QByteArray progressive = made("cjpeg", {"-quality", "95", "-progressive", "-outfile"}, "progressive.jpg", {source});
    const QByteArray cmyk = made("convert", {source, "-colorspace", "CMYK", "-quality", "95"}, "cmyk.jpg", {});
    ASSERT_FALSE(baseline.isEmpty() || progressive.isEmpty() || cmyk.isEmpty());

    struct Case {
        std::string name;
        QByteArray bytes;
        QByteArray whole; // what a cut file is compared with
    };
    std::vector<Case> cases{{"baseline", baseline, {}}, {"progressive", progressive, {}}, {"CMYK", cmyk, {}},
                            {"progressive, turned", withExifOrientation(progressive, 6), {}}};
    // Orientation 1 is the plain baseline case above. The range includes the mirrored orientations
    // 2, 4, 5 and 7, which the table of corners at the top leaves out.
    for (int orientation = 2; orientation <= 8; ++orientation)
        cases.push_back({"orientation " + std::to_string(orientation), withExifOrientation(baseline, orientation), {}});
    const QByteArray turned = withExifOrientation(baseline, 6);
    // Only baseline files are cut, since they store the picture from the top down: 3/5 of the
    // bytes hold the upper rows in full. A progressive file holds several passes over the whole
    // picture, so a cut would coarsen all of it.
    cases.push_back({"cut short", baseline.left(baseline.size() * 3 / 5), baseline});
    cases.push_back({"turned, cut short", turned.left(turned.size() * 3 / 5), turned});
    for (const Case& tested : cases) {
        // The same file name is used twice. The reference has to be read from the whole file
        // before the cut bytes replace it below; in the other cases both writes put down the same
        // bytes.
        writeBytes(folder / "photo.jpg", tested.whole.isEmpty() ? tested.bytes : tested.whole);
        const QImage full = readByQt(folder / "photo.jpg");
        ASSERT_FALSE(full.isNull()) << tested.name;
        writeBytes(folder / "photo.jpg", tested.bytes);
        for (const int longEdge : jpegLongEdges) {
            SCOPED_TRACE(testing::Message() << tested.name << " @" << longEdge);
            const auto shown = decodeImage(folder / "photo.jpg", longEdge);
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->image.size(), sizeForLongEdge(full.size(), longEdge));
            EXPECT_EQ(shown->image.format(), QImage::Format_RGB32);
            // A cut file's rows come top down in stored order: turned, they are its left side.
            QImage compared = shown->image;
            QImage reference = full;
            // Turning back a quarter anticlockwise undoes orientation 6 and puts the first stored
            // rows at the top again, where differenceFromScaled counts its rows. Both pictures are
            // turned, so they still match.
            if (!tested.whole.isEmpty() && shown->header.orientation == 6) {
                compared = compared.transformed(QTransform().rotate(-90));
                reference = reference.transformed(QTransform().rotate(-90));
            }
            // A cut file is compared over its top third only, 164 of 494 rows at full size, which
            // leaves a margin below the 3/5 of the bytes that were kept.
            const Difference difference =
                differenceFromScaled(compared, reference, tested.whole.isEmpty() ? -1 : compared.height() / 3);
            EXPECT_LT(difference.mean, 2.0);
            EXPECT_LT(difference.worst, 8);
        }
    }
}

TEST(ImageDecoder, BytesInMemoryDecodeAsTheirFileDoes)
{
    TempDir folder;
    writeOrientedJpeg(folder / "turned.jpg", {64, 32}, 6);
    writeBytes(folder / "quadrants.png", encoded(quadrantImage({64, 32}), "png"));
    std::vector<std::string> names{"turned.jpg", "quadrants.png"};
    // Without heif-enc the test goes on with the JPEG and the PNG instead of being skipped, so the
    // HEIC is an extra here.
    if (haveTool("heif-enc") && runTool("heif-enc", {qpath(folder / "quadrants.png"), "-o", qpath(folder / "photo.heic")}))
        names.push_back("photo.heic");
    for (const auto& name : names) {
        // Both ways of decoding are covered, at the picture's own size and shrunk, where the
        // turned JPEG goes from 32x64 to 8x16.
        for (const int longEdge : {0, 16}) {
            SCOPED_TRACE(name + " at " + std::to_string(longEdge));
            const QByteArray bytes = QByteArray::fromStdString(testing_support::readFile(folder / name));
            // A name without a file: the bytes alone are read.
            const ImageSource inMemory(bytes, "cloud/" + name);
            const auto header = readImageHeader(inMemory);
            const auto fromFile = decodeImage(folder / name, longEdge);
            const auto fromBytes = decodeImage(inMemory, longEdge);
            ASSERT_TRUE(header) << header.error();
            ASSERT_TRUE(fromFile) << fromFile.error();
            ASSERT_TRUE(fromBytes) << fromBytes.error();
            EXPECT_EQ(header->displayedSize, fromFile->header.displayedSize);
            EXPECT_EQ(fromBytes->header.format, fromFile->header.format);
            EXPECT_EQ(fromBytes->header.orientation, fromFile->header.orientation);
            // The pixels must be identical and not merely close: both calls read the same bytes,
            // so where they came from may not change the result.
            EXPECT_EQ(fromBytes->image, fromFile->image);
        }
    }

    const QByteArray junk("not a photo");
    const auto failed = decodeImage(ImageSource(junk, "cloud/junk.heic"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("cloud/junk.heic"), std::string::npos) << "errors name the bytes";
}

// The image format readers loaded into this process, by file name.
std::vector<std::string> loadedImageFormatReaders()
{
    // The loader's list of shared libraries is walked, and those in a folder called imageformats,
    // where Qt keeps its format plugins, are kept. The callback is a plain C function pointer, so
    // the lambda can't capture anything and gets the vector through the data argument.
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The name may be null or, for the main program, empty. Both become an empty string,
            // which matches no folder.
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/imageformats/") != std::string::npos)
                static_cast<std::vector<std::string>*>(data)->push_back(name.substr(name.rfind('/') + 1));
            // Zero asks for the next library; any other value would end the walk early.
            return 0;
        },
        &names);
    return names;
}

// A 64x32 JPEG at `file` and its bytes, made by another program: Qt's own writers load readers too.
QByteArray jpegMadeElsewhere(const std::filesystem::path& file)
{
    // The picture is made under a .jpg name, from which the outside program takes the format, and
    // renamed afterwards. The caller can thus have JPEG bytes in a file called photo.png.
    const std::filesystem::path made = file.parent_path() / "made-elsewhere.jpg";
    // This runs inside the process of an exit test, so it ends that process. The code 2 is neither
    // the success that the test expects nor the 1 of a wrong result.
    if (!makeVideo(made, {"-f", "lavfi", "-i", "color=c=red:s=64x32", "-frames:v", "1"}))
        std::exit(2);
    std::filesystem::rename(made, file);
    return QByteArray::fromStdString(testing_support::readFile(file));
}

// Ends a test's own process, saying whether it decoded and which readers it loaded.
[[noreturn]] void exitSayingReaders(bool decoded, const std::vector<std::string>& readers, bool readersAsMeant)
{
    // Each name is followed by a space, and the patterns in the tests depend on that: an empty
    // list leaves nothing between the colon's space and the line end.
    std::string loaded;
    for (const auto& reader : readers)
        loaded += reader + " ";
    // The line goes to standard error because that is the stream an exit test matches its pattern
    // against. It also shows in the failure message which readers were loaded.
    std::fprintf(stderr, "decoded %d, readers loaded: %s\n", int(decoded), loaded.c_str());
    std::exit(decoded && readersAsMeant ? 0 : 1);
}

// Asking every format's reader whether it knows the bytes loads them all, with their libraries:
// megabytes read from a slow stick before the player's first photo. A JPEG, named as it may be
// and from a file or from memory, is read by the JPEG reader alone. In a process of its own,
// which no other test has had read a picture.
TEST(ImageDecoder, AJpegWhateverItsNameLoadsTheJpegReaderAlone)
{
    // In this style the child process starts the test program afresh and runs only this test. The
    // default style forks, and the child would inherit any reader that earlier tests had loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The values found in the child can't reach the parent, so the body boils them down to an exit
    // code and one line of text. The JPEG is called .png on disk and .gif in memory, and still
    // exactly one reader, the JPEG one, may be loaded.
    EXPECT_EXIT(
        {
            TempDir folder;
            const QByteArray bytes = jpegMadeElsewhere(folder / "photo.png");
            const auto header = readImageHeader(folder / "photo.png");
            const auto fromFile = decodeImage(folder / "photo.png", 16);
            const auto fromBytes = decodeImage(ImageSource(bytes, "cloud/photo.gif"));
            const auto readers = loadedImageFormatReaders();
            const bool jpegAlone = readers.size() == 1 && readers.front().find("jpeg") != std::string::npos;
            const bool decoded = header && fromFile && fromBytes && header->format == "jpeg"
                && fromFile->header.displayedSize == QSize(64, 32) && fromBytes->image.size() == QSize(64, 32);
            exitSayingReaders(decoded, readers, jpegAlone);
        },
        testing::ExitedWithCode(0), "decoded 1, readers loaded: [^ ]*jpeg");
}

// A colour JPEG is read by libjpeg alone, shown smaller or at its own size, its EXIF orientation
// too: the player's first photo waits for no format reader to be found and loaded. In a process
// of its own, as above.
TEST(ImageDecoder, AColourJpegAtAnySizeLoadsNoFormatReader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A 64x32 picture with orientation 6 is shown as 32x64, so at a long edge of 16 it is 8x16.
    // The pattern has the line end right after the colon and space, so it matches only when no
    // reader's name was printed.
    EXPECT_EXIT(
        {
            TempDir folder;
            const QByteArray bytes = withExifOrientation(jpegMadeElsewhere(folder / "made.jpg"), 6);
            writeBytes(folder / "photo.jpg", bytes);
            const auto fromFile = decodeImage(folder / "photo.jpg", 16);
            const auto fromBytes = decodeImage(ImageSource(bytes, "cloud/photo.jpg"), 16);
            const auto whole = decodeImage(folder / "photo.jpg");
            const auto readers = loadedImageFormatReaders();
            const bool decoded = fromFile && fromBytes && whole && fromFile->image.size() == QSize(8, 16) &&
                fromBytes->image == fromFile->image && fromFile->header.orientation == 6 &&
                whole->image.size() == QSize(32, 64);
            exitSayingReaders(decoded, readers, readers.empty());
        },
        testing::ExitedWithCode(0), "decoded 1, readers loaded: \n");
}

// An APP1 EXIF segment around the TIFF bytes given.
QByteArray withExifSegment(const QByteArray& jpeg, const QByteArray& tiff)
{
    // The length of 6 is given because the two null bytes belong to the identifier and would be
    // lost if the text were read up to its first null.
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker, high byte first. With 26
    // bytes of TIFF the body is 32, and the length is 34, written 00 22. The field has 16 bits, so
    // the body may be at most 65533 bytes.
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
    // The segment goes right after the two bytes that start the JPEG, ahead of the segments the
    // encoder wrote.
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

// Fields of TIFF in either byte order: each a value and its width in bytes (2 or 4).
using TiffFields = std::vector<std::pair<std::uint32_t, int>>;

// TIFF bytes: the byte order's mark, then the fields of every part in turn.
QByteArray tiffBytes(bool bigEndian, const std::vector<TiffFields>& parts)
{
    QByteArray bytes(bigEndian ? "MM" : "II");
    // Bytes are taken from the high end or the low end by shifting: the value 0x0112 with width 2
    // becomes 01 12 in big-endian and 12 01 in little-endian order.
    for (const TiffFields& fields : parts)
        for (const auto& [value, width] : fields)
            for (int index = 0; index < width; ++index)
                bytes.append(char(value >> (8 * (bigEndian ? width - 1 - index : index)) & 0xFF));
    return bytes;
}

TEST(ImageDecoder, AJpegIsTurnedByItsExifAsQtReadsIt)
{
    // The orientation is read without Qt; every way a camera or an editor lays
    // the entry out must give what Qt's own reader gives, and a broken one none.
    struct Case {
        std::string name;
        QByteArray tiff;
    };
    // A directory entry: tag, type, count and a value in the first half of its 32 bits.
    const auto entry = [](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        // The fields add up to the 12 bytes of a directory entry. The value is written as two
        // fields of 2 bytes because a 16-bit value stands in the first half of its slot in both
        // byte orders; as one 4-byte field it would land in the second half when big-endian.
        return TiffFields{{tag, 2}, {type, 2}, {count, 4}, {value, 2}, {0, 2}};
    };
    // 42, then the first directory at 8.
    const TiffFields header{{42, 2}, {8, 4}};
    // An offset of 0 after the entries says that no further directory follows.
    const TiffFields last{{0, 4}};
    std::vector<Case> cases;
    for (const bool bigEndian : {false, true}) {
        const std::string order = bigEndian ? "big-endian" : "little-endian";
        cases.push_back({order + ", turned right", tiffBytes(bigEndian, {header, {{1, 2}}, entry(0x0112, 3, 1, 6), last})});
        // The reader has to step over two entries of 12 bytes each to find the orientation, so
        // looking at the first entry alone is not enough.
        cases.push_back({order + ", after other entries",
                         tiffBytes(bigEndian, {header, {{3, 2}}, entry(0x010F, 2, 4, 0x4142), entry(0x0110, 2, 4, 0x4344),
                                               entry(0x0112, 3, 1, 8), last})});
        // EXIF orientations run from 1 to 8, so 9 is the first value above the range.
        cases.push_back({order + ", out of range", tiffBytes(bigEndian, {header, {{1, 2}}, entry(0x0112, 3, 1, 9), last})});
        // The second directory starts at 26: 8 bytes before the first one, 2 for its count, 12 for
        // its only entry and 4 for this offset.
        cases.push_back({order + ", in the next directory",
                         tiffBytes(bigEndian, {header, {{1, 2}}, entry(0x0110, 2, 4, 0x4344), {{26, 4}}, {{1, 2}},
                                               entry(0x0112, 3, 1, 3), last})});
        // The count promises four entries, but the data ends after one, so a reader that trusted
        // the count would run past the end.
        cases.push_back({order + ", directory cut short", tiffBytes(bigEndian, {header, {{4, 2}}, entry(0x0110, 2, 4, 0)})});
        // The offset points to 4000 while the TIFF data is only 8 bytes long.
        cases.push_back({order + ", first directory past the end", tiffBytes(bigEndian, {{{42, 2}, {4000, 4}}})});
    }
    cases.push_back({"not TIFF", QByteArray("XX\0*\0\0\0\x08", 8)});
    TempDir folder;
    const QByteArray plain = encoded(quadrantImage({64, 32}), "jpeg");
    for (const Case& tested : cases) {
        SCOPED_TRACE(tested.name);
        writeBytes(folder / "photo.jpg", withExifSegment(plain, tested.tiff));
        // The header read for the file gives the expected orientation and sizes, and readByQt
        // gives the expected pixels. The decoded picture has to agree with both, so no expected
        // orientation is written into the cases.
        const auto byQt = readImageHeader(folder / "photo.jpg");
        const QImage full = readByQt(folder / "photo.jpg");
        ASSERT_TRUE(byQt && !full.isNull());
        for (const int longEdge : {16, 0}) {
            SCOPED_TRACE(longEdge);
            const auto shown = decodeImage(folder / "photo.jpg", longEdge);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->header.orientation, byQt->orientation);
            EXPECT_EQ(shown->header.displayedSize, byQt->displayedSize);
            EXPECT_EQ(shown->header.storedSize, QSize(64, 32));
            EXPECT_EQ(shown->image.size(), sizeForLongEdge(byQt->displayedSize, longEdge));
            EXPECT_TRUE(cornersNear(shown->image, cornersOf(full)));
        }
    }
}

TEST(ImageDecoder, APictureShownSmallerKeepsItsPixelsWhileAnyCopyLivesAndLendsItsMemoryAfter)
{
    // Pictures of a few megabytes are decoded into memory kept from pictures let go: a copy
    // still alive keeps its own, and a picture in memory lent from another is all its own.
    TempDir folder;
    // At a long edge of 1500 the pictures become 1500x1000 and 1000x1500. Both take 6,000,000
    // bytes at 4 bytes a pixel, so memory let go by one is big enough for the other, though its
    // rows have another length.
    writeOrientedJpeg(folder / "quadrants.jpg", {2400, 1600}, 1);
    writeOrientedJpeg(folder / "turned.jpg", {2400, 1600}, 6);
    const auto reference = decodeImage(folder / "quadrants.jpg", 1500);
    ASSERT_TRUE(reference);
    // copy() makes a picture with memory of its own, so the expected pixels don't depend on the
    // decoder's memory being handled rightly.
    const QImage expected = reference->image.copy();
    // The pictures of one round are let go at its end, so the second and third rounds can be
    // decoded into memory that earlier ones used.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto first = decodeImage(folder / "quadrants.jpg", 1500);
        ASSERT_TRUE(first);
        // This is a shallow copy: both images share the same pixels. After the next line it is the
        // only one left holding them, and the two decodes that follow must not write there.
        const QImage copy = first->image;
        first->image = QImage();
        const auto turned = decodeImage(folder / "turned.jpg", 1500);
        // This decode comes while the copy and the turned picture are both alive, so it may take
        // the memory of neither. Leftover pixels from another picture would show in the comparison
        // below.
        const auto again = decodeImage(folder / "quadrants.jpg", 1500);
        ASSERT_TRUE(turned && again);
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(again->image, expected);
        EXPECT_TRUE(cornersNear(turned->image, {blue, red, white, green}));
    }
}

TEST(CameraRawDecoder, ANonRawFileWithARawExtensionFailsWithItsName)
{
    TempDir folder;
    // The contents are a valid JPEG, so a decoder that went by them would succeed. The test
    // demands that the extension decides and that the error names both the kind of file and the
    // file.
    writeBytes(folder / "photo.nef", encoded(quadrantImage({16, 16}), "jpeg"));
    const auto decoded = decodeImage(folder / "photo.nef");
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().find("camera raw"), std::string::npos);
    EXPECT_NE(decoded.error().find("photo.nef"), std::string::npos);
}

} // namespace
