/*
 * Checks how pictures are shrunk for a bundle, both from image files and from images already in
 * memory. Sources of known size and colour go into a temporary folder, and the code under test
 * gets an output path without an extension. The tests then compare the sizes and extensions it
 * reports with the files found on disk. Some outputs are read back through Qt, so wrong pixels
 * show up even when the reported numbers are right. A stub encoder covers the default way of
 * making several tiers, without any image.
 */
#include "DisplayEngine/Bundle/BundleDerivativeEncoding.h"
#include "DisplayEngine/Bundle/BundleImageFile.h"
#include "DisplayEngine/Bundle/BundlePosterWriter.h"
#include "DisplayEngine/Bundle/BundleWriteError.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace engine;
using namespace media_fixtures;
using testing_support::TempDir;

namespace {

// Auto transform turns the pixels by any orientation tag in the file. An output that was already
// turned but still carried its old tag would be turned twice here and fail the size or corner
// checks. A file that cannot be read gives a null image, which fails them too.
QImage readBack(const std::filesystem::path& file)
{
    QImageReader reader(qpath(file));
    reader.setAutoTransform(true);
    return reader.read();
}

TEST(ImageIODerivativeEncoder, MakesBothTiersUprightAndNeverEnlarged)
{
    struct Case {
        QSize stored;
        int orientation;
        QSize tile;
        QSize full;
    };
    // The long edge is brought down to 1200 or 2160 and the short side follows: 3000 * 1200 / 4000
    // = 900 and 3000 * 2160 / 4000 = 1620. Orientation 6 is a quarter turn, so width and height
    // swap in the expected sizes. 800x600 lies below both limits and keeps its size.
    const Case cases[] = {
        {{4000, 3000}, 1, {1200, 900}, {2160, 1620}},
        {{4000, 3000}, 6, {900, 1200}, {1620, 2160}},
        {{4000, 3000}, 3, {1200, 900}, {2160, 1620}},
        {{800, 600}, 1, {800, 600}, {800, 600}},
    };
    TempDir folder;
    ImageIODerivativeEncoder encoder;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.stored.width() << "x" << testCase.stored.height() << " o"
                                        << testCase.orientation);
        // The source and the outputs reuse the same names in each round, so the encoder has to
        // replace the files of the case before.
        const auto source = writeOrientedJpeg(folder / "photo.jpg", testCase.stored, testCase.orientation);
        const auto outputs = encoder.encodeTiers(source, {{folder / "tile", 1200}, {folder / "full", 2160}});
        // These two assertions end the test before a missing entry or an empty optional is
        // dereferenced below.
        ASSERT_EQ(outputs.size(), 2u);
        ASSERT_TRUE(outputs[0] && outputs[1]);
        EXPECT_EQ(outputs[0]->extension, ".jpg");
        EXPECT_EQ(QSize(outputs[0]->result.width, outputs[0]->result.height), testCase.tile);
        EXPECT_EQ(QSize(outputs[1]->result.width, outputs[1]->result.height), testCase.full);
        EXPECT_EQ(outputs[1]->result.bytes, std::int64_t(std::filesystem::file_size(folder / "full.jpg")));

        // The pixels are upright and the file carries no orientation of its own.
        const QImage tile = readBack(folder / "tile.jpg");
        EXPECT_EQ(tile.size(), testCase.tile);
        // Corners are listed top left, top right, bottom left, bottom right. The stored picture is
        // red, green, blue, white. Orientation 6 turns it clockwise, which brings the bottom left
        // blue to the top left and gives blue, red, white, green. Orientation 3 is a half turn,
        // which reverses the list.
        const Corners upright = testCase.orientation == 6   ? Corners{blue, red, white, green}
                                : testCase.orientation == 3 ? Corners{white, blue, green, red}
                                                            : Corners{red, green, blue, white};
        EXPECT_TRUE(cornersNear(tile, upright));
        const auto header = platform::readImageHeader(folder / "full.jpg");
        ASSERT_TRUE(header);
        EXPECT_EQ(header->orientation, 1);
        // Orientation 1 could still come from a tag that was written out, so the raw bytes are
        // searched to show that there is no Exif marker at all.
        EXPECT_EQ(testing_support::readFile(folder / "full.jpg").find("Exif"), std::string::npos);

        // One tier alone has the size it has in the pair (its pixels come from another scale).
        const auto single = encoder.encode(source, folder / "single", 1200);
        ASSERT_TRUE(single);
        EXPECT_EQ(QSize(single->result.width, single->result.height), testCase.tile);
    }
}

TEST(ImageIODerivativeEncoder, KeepsAlphaAsPngAndTakesTheShortSideFromTheSource)
{
    TempDir folder;
    QImage translucent(300, 200, QImage::Format_ARGB32);
    translucent.fill(Qt::transparent);
    // The painter is a temporary and ends with this statement, so the drawing is finished before
    // the image is encoded below. It leaves the left 150 columns opaque red and the right 150
    // transparent.
    QPainter(&translucent).fillRect(0, 0, 150, 200, red);
    writeBytes(folder / "alpha.png", encoded(translucent, "png"));
    writeBytes(folder / "opaque.png", encoded(quadrantImage({300, 200}), "png"));
    // The pixels are left unset because only the resulting size is checked.
    writeBytes(folder / "line.png", encoded(QImage(1001, 1, QImage::Format_RGB32), "png"));

    ImageIODerivativeEncoder encoder;
    const auto alpha = encoder.encode(folder / "alpha.png", folder / "alpha-tile", 150);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->extension, ".png");
    EXPECT_EQ(QSize(alpha->result.width, alpha->result.height), QSize(150, 100));
    const QImage written = readBack(folder / "alpha-tile.png");
    EXPECT_TRUE(written.hasAlphaChannel());
    // The border between red and transparent falls at column 75 of the 150 wide tile. Columns 20
    // and 130 are far enough from it that blending during scaling cannot change their alpha.
    EXPECT_EQ(written.pixelColor(20, 50).alpha(), 255);
    EXPECT_EQ(written.pixelColor(130, 50).alpha(), 0);

    const auto opaque = encoder.encode(folder / "opaque.png", folder / "opaque-tile", 150);
    ASSERT_TRUE(opaque);
    // A PNG source without transparency comes out as JPEG, so the output type follows the
    // picture's alpha and not the source's extension.
    EXPECT_EQ(opaque->extension, ".jpg");
    EXPECT_TRUE(std::filesystem::exists(folder / "opaque-tile.jpg"));

    const auto line = encoder.encode(folder / "line.png", folder / "line-tile", 500);
    ASSERT_TRUE(line);
    // 1 * 500 / 1001 is about 0.4995, which would round to a height of 0. The short side has to
    // stay at least 1, or a very thin picture would become an empty one.
    EXPECT_EQ(QSize(line->result.width, line->result.height), QSize(500, 1));
}

TEST(ImageIODerivativeEncoder, WritesNothingForWhatDoesNotDecode)
{
    TempDir folder;
    // The name promises a JPEG but the content is text, so the extension alone must not make the
    // encoder report success.
    testing_support::writeFile(folder / "notes.jpg", "just some words");
    ImageIODerivativeEncoder encoder;
    const auto outputs = encoder.encodeTiers(folder / "notes.jpg", {{folder / "tile", 1200}, {folder / "full", 2160}});
    EXPECT_FALSE(outputs[0]);
    EXPECT_FALSE(outputs[1]);
    // A source that does not exist gives an empty result, just like one that does not decode. It
    // uses the same tile path, so the check below covers both calls.
    EXPECT_FALSE(encoder.encode(folder / "missing.jpg", folder / "tile", 1200));
    EXPECT_FALSE(std::filesystem::exists(folder / "tile.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder / "full.jpg"));
}

TEST(BundleDerivativeEncoding, TiersDefaultToOneEncodePerTier)
{
    // Overrides only the single-tier call, so encodeTiers runs as inherited. The long edge is
    // returned as width and height, which shows later which request a result belongs to.
    struct CountingEncoder final : BundleDerivativeEncoding {
        std::optional<BundleDerivativeOutput> encode(const std::filesystem::path&, const std::filesystem::path& base,
                                                     int longEdge) override
        {
            calls.push_back(base.filename().string() + "@" + std::to_string(longEdge));
            return BundleDerivativeOutput{{longEdge, longEdge, 1}, ".jpg"};
        }
        std::vector<std::string> calls;
    } encoder;
    const auto outputs = encoder.encodeTiers("photo.jpg", {{"tile", 1200}, {"full", 2160}});
    // The calls must come in the order of the requests, because callers match results to tiers by
    // index.
    EXPECT_EQ(encoder.calls, (std::vector<std::string>{"tile@1200", "full@2160"}));
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1]->result.width, 2160);
}

TEST(BundlePosterWriter, WritesAnOpaqueJpegScaledDownOnly)
{
    TempDir folder;
    // The format has an alpha channel although the fill is fully opaque. The written tile must
    // come out as a JPEG without one, and 4000x2000 becomes 1200x600.
    QImage poster(4000, 2000, QImage::Format_ARGB32_Premultiplied);
    poster.fill(QColor(0, 0, 255, 255));
    const auto tile = BundlePosterWriter::write(poster, folder / "tile", 1200);
    ASSERT_TRUE(tile);
    EXPECT_EQ(QSize(tile->width, tile->height), QSize(1200, 600));
    EXPECT_EQ(tile->bytes, std::int64_t(std::filesystem::file_size(folder / "tile.jpg")));
    const QImage written = readBack(folder / "tile.jpg");
    EXPECT_FALSE(written.hasAlphaChannel());
    // JPEG is lossy, so the colour at the centre is compared with a tolerance.
    EXPECT_TRUE(near(written.pixelColor(600, 300), blue));

    const auto small = BundlePosterWriter::write(quadrantImage({64, 32}), folder / "small", 2160);
    ASSERT_TRUE(small);
    EXPECT_EQ(QSize(small->width, small->height), QSize(64, 32));

    // A null image yields an empty result, while a destination that cannot be written throws.
    // Callers can thus tell a bad picture from a bad disk.
    EXPECT_FALSE(BundlePosterWriter::write(QImage(), folder / "empty", 1200));
    // A file that cannot be stored is the destination's failure, never a picture that could not be made.
    EXPECT_THROW(BundlePosterWriter::write(poster, folder / "missing-folder" / "tile", 1200), BundleWriteError);
}

TEST(BundlePosterWriter, ScaleToLongEdgeRoundsHalfAwayFromZero)
{
    const QImage image(1001, 3, QImage::Format_RGB32);
    // 3 * 500 / 1001 is about 1.4985, which rounds to 1.
    EXPECT_EQ(scaleToLongEdge(image, 500).size(), QSize(500, 1));
    EXPECT_EQ(scaleToLongEdge(QImage(300, 200, QImage::Format_RGB32), 150).size(), QSize(150, 100));
    // A limit above the long edge leaves the image as it is, and so does a limit of 0 in the next
    // check, which therefore does not mean an empty image.
    EXPECT_EQ(scaleToLongEdge(QImage(300, 200, QImage::Format_RGB32), 600).size(), QSize(300, 200));
    EXPECT_EQ(scaleToLongEdge(QImage(300, 200, QImage::Format_RGB32), 0).size(), QSize(300, 200));
}

} // namespace
