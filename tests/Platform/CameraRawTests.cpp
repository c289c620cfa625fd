/*
 * Builds small raw camera files in memory and checks that the image decoder reads their header,
 * turns them upright and decodes them at half size. DngWriter gathers directory entries and lays
 * out the file in one go, so the tags have to be added before build() is called. makeDng() feeds
 * it a sensor mosaic sampled from a four-colour picture. The test decodes the same bytes from a
 * file and from memory and compares the results.
 */
#include "Platform/Imaging/ImageDecoder.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform;
using namespace media_fixtures;
using testing_support::TempDir;

namespace {

// A minimal uncompressed DNG: a 16-bit RGGB sensor image whose quadrants are red, green,
// blue and white, with an orientation tag and no preview, so LibRaw takes the half-size path.
class DngWriter {
public:
    // The count is in values of the type, not in bytes: two shorts are count 2 with four bytes.
    // Adding a tag again replaces its earlier entry.
    void add(quint16 tag, quint16 type, quint32 count, QByteArray value) { m_entries[tag] = {type, count, value}; }
    void shorts(quint16 tag, std::initializer_list<quint16> values)
    {
        QByteArray bytes;
        for (quint16 value : values)
            append(bytes, value, 2);
        add(tag, 3, quint32(values.size()), bytes);
    }
    void longs(quint16 tag, quint32 value)
    {
        QByteArray bytes;
        append(bytes, value, 4);
        add(tag, 4, 1, bytes);
    }
    // The closing zero byte is part of the value, as TIFF text requires, so "Test" is stored as
    // five bytes.
    void text(quint16 tag, const char* value) { add(tag, 2, quint32(qstrlen(value) + 1), QByteArray(value, int(qstrlen(value) + 1))); }

    QByteArray build(const QByteArray& pixels)
    {
        // The extra one stands for the pixel offset entry, which joins the map only once its value
        // is known. A second build() on the same writer would count it twice.
        const quint32 entryCount = quint32(m_entries.size()) + 1;  // + StripOffsets
        const quint32 ifdSize = 2 + entryCount * 12 + 4;
        quint32 extraOffset = 8 + ifdSize;
        QByteArray extra;
        // Values that do not fit in four bytes go after the directory; the pixels come last.
        quint32 extraSize = 0;
        // Rounds odd lengths up to even, exactly as the writing loop pads them; if the two
        // disagreed, the pixel offset would be wrong. For makeDng() there are 19 entries, so the
        // directory takes 234 bytes and ends at 242; the three long texts take 8 + 6 + 14 = 28,
        // and the pixels start at 270.
        for (const auto& [tag, entry] : m_entries)
            if (entry.value.size() > 4)
                extraSize += quint32(entry.value.size() + entry.value.size() % 2);
        const quint32 pixelOffset = extraOffset + extraSize;
        // This value fits in its entry, so adding it leaves the sizes worked out above unchanged.
        longs(273, pixelOffset);

        QByteArray file("II*\0", 4);
        append(file, 8, 4);
        append(file, quint32(m_entries.size()), 2);
        for (const auto& [tag, entry] : m_entries) {
            append(file, tag, 2);
            append(file, entry.type, 2);
            append(file, entry.count, 4);
            if (entry.value.size() <= 4) {
                // Short values sit at the front of the four-byte field with zeros behind them.
                file.append(entry.value.leftJustified(4, '\0'));
            } else {
                // The offset is taken before the value is appended, so it points at the value's
                // first byte: 242 for the first text, 250 for the second.
                append(file, extraOffset + quint32(extra.size()), 4);
                extra.append(entry.value);
                if (entry.value.size() % 2)
                    extra.append('\0');
            }
        }
        // A zero offset to the next directory ends the chain.
        append(file, 0, 4);
        file.append(extra);
        file.append(pixels);
        return file;
    }

    // Writes the lowest byte first, matching the "II" byte order mark: 258 in two bytes becomes 2,
    // 1.
    static void append(QByteArray& bytes, quint32 value, int size)
    {
        for (int index = 0; index < size; ++index)
            bytes.append(char(value >> (8 * index) & 0xff));
    }

private:
    struct Entry {
        quint16 type;
        quint32 count;
        QByteArray value;
    };
    // Sorted by tag, which TIFF requires of a directory, so callers may add entries in any order.
    std::map<quint16, Entry> m_entries;
};

// The orientation goes into the tag only; the pixels stay as the sensor stored them, which leaves
// the turning to the decoder.
QByteArray makeDng(int width, int height, int orientation)
{
    const QImage colours = quadrantImage({width, height});
    QByteArray pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QColor colour = colours.pixelColor(x, y);
            // Each pixel keeps one channel. At x = 5, y = 3 the site is 1 * 2 + 1 = 3, so blue is
            // kept.
            const int site = (y % 2) * 2 + (x % 2);  // R G / G B
            const int level = site == 0 ? colour.red() : site == 3 ? colour.blue() : colour.green();
            // Levels 0 to 255 become 1000 to 52000, which fits in 16 bits.
            DngWriter::append(pixels, quint32(1000 + level * 200), 2);
        }
    }
    DngWriter dng;
    dng.longs(254, 0);
    dng.longs(256, quint32(width));
    dng.longs(257, quint32(height));
    dng.shorts(258, {16});
    dng.shorts(259, {1});
    dng.shorts(262, {32803});
    dng.text(271, "Orvella");
    dng.text(272, "Test");
    dng.shorts(274, {quint16(orientation)});
    dng.shorts(277, {1});
    dng.longs(278, quint32(height));
    dng.longs(279, quint32(pixels.size()));
    dng.shorts(284, {1});
    dng.shorts(33421, {2, 2});
    // The length is given because the bytes contain zeros, where a plain C string would end.
    dng.add(33422, 1, 4, QByteArray("\0\1\1\2", 4));
    dng.add(50706, 1, 4, QByteArray("\1\4\0\0", 4));
    dng.text(50708, "Orvella Test");
    dng.shorts(50717, {65535});
    return dng.build(pixels);
}

TEST(CameraRawDecoder, DecodesASensorImageAtHalfSizeUpright)
{
    TempDir folder;
    // Orientation 6 needs a quarter turn clockwise, so the sides swap and the stored bottom left,
    // blue, comes to the top left.
    for (const auto& [orientation, displayed, corners] :
         {std::tuple{1, QSize(64, 32), Corners{red, green, blue, white}},
          std::tuple{6, QSize(32, 64), Corners{blue, red, white, green}}}) {
        SCOPED_TRACE(orientation);
        const auto file = folder / "photo.dng";
        writeBytes(file, makeDng(64, 32, orientation));

        const auto header = readImageHeader(file);
        ASSERT_TRUE(header) << header.error();
        EXPECT_EQ(header->format, "raw");
        EXPECT_EQ(header->storedSize, QSize(64, 32));
        EXPECT_EQ(header->displayedSize, displayed);
        EXPECT_EQ(header->orientation, orientation);

        const auto decoded = decodeImage(file);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->image.size(), displayed / 2);
        const QByteArray bytes = makeDng(64, 32, orientation);
        const auto inMemory = decodeImage(ImageSource(bytes, "cloud/photo.dng"));
        ASSERT_TRUE(inMemory) << inMemory.error();
        EXPECT_EQ(inMemory->image, decoded->image) << "bytes named as raw decode as the file does";
        // Colour science aside, each quadrant's strongest channel is its own.
        const Corners actual = cornersOf(decoded->image);
        // The comparisons are strict, so white gives 'w' only when its highest channels are equal:
        // 255, 255, 255 does, while 200, 40, 30 gives 'r'.
        const auto dominant = [](QColor colour) {
            return colour.red() > colour.green() && colour.red() > colour.blue()     ? 'r'
                   : colour.green() > colour.red() && colour.green() > colour.blue() ? 'g'
                   : colour.blue() > colour.red() && colour.blue() > colour.green()  ? 'b'
                                                                                     : 'w';
        };
        EXPECT_EQ(dominant(actual.topLeft), dominant(corners.topLeft));
        EXPECT_EQ(dominant(actual.topRight), dominant(corners.topRight));
        EXPECT_EQ(dominant(actual.bottomLeft), dominant(corners.bottomLeft));

        // The second argument limits the longer side, so the limit has to hold for the wide and
        // the tall picture alike.
        const auto small = decodeImage(file, 8);
        ASSERT_TRUE(small);
        EXPECT_EQ(std::max(small->image.width(), small->image.height()), 8);
    }
}

} // namespace
