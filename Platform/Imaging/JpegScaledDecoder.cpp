#include "Platform/Imaging/JpegScaledDecoder.h"

#include "Platform/Imaging/DecodedImage.h"
#include "Platform/Imaging/PictureMemory.h"
#include "Platform/Imaging/YCbCrScaler.h"

#include <QColorSpace>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// libjpeg's default error handler calls exit(); this one jumps back to the decoder instead.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings (a truncated file included) go nowhere: completeness is judged separately.
void ignoreMessage(j_common_ptr) {}

// libjpeg's own file source reads 4 KiB at a time: a system call each, and its Huffman decoder
// takes its fast path only while a few KiB are at hand. This one reads far more at once, though
// not so much that the buffer's own first writes (a page fault each) cost more than the calls.
constexpr std::size_t readSize = std::size_t(64) * 1024;

struct FileSource {
    jpeg_source_mgr base;
    std::FILE* file;
    JOCTET* buffer;
    std::size_t size;
    bool started;
};

void startSource(j_decompress_ptr) {}
void endSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<FileSource*>(info->src);
    std::size_t got = std::fread(source->buffer, 1, source->size, source->file);
    if (got == 0) {
        if (!source->started)
            ERREXIT(info, JERR_INPUT_EMPTY);
        // Cut short: an end marker, as libjpeg's own source gives, so what came is shown.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = JOCTET(0xFF);
        source->buffer[1] = JOCTET(JPEG_EOI);
        got = 2;
    }
    source->started = true;
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = got;
    return TRUE;
}

void skipSource(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& base = *info->src;
    while (count > long(base.bytes_in_buffer)) {
        count -= long(base.bytes_in_buffer);
        fillSource(info);
    }
    base.next_input_byte += count;
    base.bytes_in_buffer -= std::size_t(count);
}

void readFrom(jpeg_decompress_struct* info, FileSource* source)
{
    source->base.init_source = startSource;
    source->base.fill_input_buffer = fillSource;
    source->base.skip_input_data = skipSource;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = endSource;
    source->base.bytes_in_buffer = 0;
    source->base.next_input_byte = nullptr;
    info->src = &source->base;
}

// libjpeg writes the pixels in Format_RGB32's own byte order, its unused byte set to 0xFF.
constexpr J_COLOR_SPACE rgb32Layout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Sums8 = std::uint16_t __attribute__((vector_size(16)));

// Down, weights out of 128: a column of bytes adds up within a signed 16 bits. Across, out of
// 1 << 14: a channel of those sums, weighted, adds up within a signed 32.
constexpr int downOne = 128;
constexpr int acrossOne = 1 << 14;
constexpr int resultShift = 7 + 14;

template <typename Vector>
Vector loadVector(const void* from)
{
    Vector value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

// Where each stored pixel lands in the upright picture: the byte offset of stored (0, 0) and
// the steps one pixel right and one row down in stored order take.
struct Placement {
    std::ptrdiff_t origin;
    std::ptrdiff_t right;
    std::ptrdiff_t down;
};

Placement uprightPlacement(int orientation, QSize stored, std::ptrdiff_t bytesPerLine)
{
    const std::ptrdiff_t lastColumn = std::ptrdiff_t(stored.width() - 1);
    const std::ptrdiff_t lastRow = std::ptrdiff_t(stored.height() - 1);
    switch (orientation) {
    case 2: return {lastColumn * 4, -4, bytesPerLine};
    case 3: return {lastColumn * 4 + lastRow * bytesPerLine, -4, -bytesPerLine};
    case 4: return {lastRow * bytesPerLine, 4, -bytesPerLine};
    case 5: return {0, bytesPerLine, 4};
    case 6: return {lastRow * 4, bytesPerLine, -4};
    case 7: return {lastRow * 4 + lastColumn * bytesPerLine, -bytesPerLine, -4};
    case 8: return {lastColumn * bytesPerLine, -bytesPerLine, 4};
    default: return {0, 4, bytesPerLine};
    }
}

// The rows libjpeg decodes, averaged down to the size shown as they come and written turned
// upright, on the decoding thread: only the few source rows a result row covers are kept.
class RowShrinker {
public:
    RowShrinker(QSize source, QSize target, int orientation)
        : m_across(source.width(), target.width(), acrossOne)
        , m_down(source.height(), target.height(), downOne)
        , m_target(target)
    {
        m_image = uninitializedPicture(orientedSize(target, orientation), QImage::Format_RGB32);
        if (m_image.isNull())
            return;
        m_place = uprightPlacement(orientation, target, m_image.bytesPerLine());
        // Every result pixel takes the same, even number of source pixels (zero weights fill
        // the fewer), moved left at the right edge so that at most one is read past the row,
        // from the zeros after it.
        const int most = *std::max_element(m_across.count.begin(), m_across.count.end());
        m_pairs = (most + 1) / 2;
        for (int x = 0; x < target.width(); ++x) {
            const int first = m_across.first[std::size_t(x)];
            const int start = std::min(first, source.width() - most);
            m_tapFirst.push_back(start * 4);
            std::vector<std::int32_t> weights(std::size_t(m_pairs) * 2, 0);
            for (int index = 0; index < m_across.count[std::size_t(x)]; ++index)
                weights[std::size_t(first - start + index)] = m_across.weights[std::size_t(m_across.offset[std::size_t(x)] + index)];
            for (int pair = 0; pair < m_pairs; ++pair)
                m_pairWeights.push_back(std::uint32_t(weights[std::size_t(2 * pair)]) |
                                        std::uint32_t(weights[std::size_t(2 * pair + 1)]) << 16);
        }
        m_slots = *std::max_element(m_down.count.begin(), m_down.count.end());
        // Whole vectors of 8 bytes, so the column sums need no tail.
        m_rowBytes = (std::size_t(source.width()) * 4 + 7) / 8 * 8;
        m_rows.resize(m_rowBytes * std::size_t(m_slots));
        m_sums.resize(m_rowBytes + 8);
    }

    bool valid() const { return !m_image.isNull(); }

    // Where libjpeg writes the next source row.
    JSAMPROW nextRow() { return m_rows.data() + std::size_t(m_read % m_slots) * m_rowBytes; }

    // The row from nextRow is written: every result row it completes is made.
    void rowWritten()
    {
        ++m_read;
        while (m_made < m_target.height()) {
            const auto made = std::size_t(m_made);
            if (m_down.first[made] + m_down.count[made] > m_read)
                return;
            makeRow(m_made);
            ++m_made;
        }
    }

    // The picture, once every result row is made; null before that.
    QImage takeImage() { return m_made == m_target.height() ? std::exchange(m_image, QImage()) : QImage(); }

private:
    void makeRow(int row)
    {
        const auto at = std::size_t(row);
        const int first = m_down.first[at];
        const int count = m_down.count[at];
        const int* weights = m_down.weights.data() + m_down.offset[at];
        // Down first, over whole rows of bytes: the part the wide vectors do best. The usual few
        // source rows are added in one pass, the sums written once.
        switch (count) {
        case 1: downRow<1>(first, weights); break;
        case 2: downRow<2>(first, weights); break;
        case 3: downRow<3>(first, weights); break;
        default:
            for (int index = 0; index < count; ++index) {
                const std::uint8_t* source = sourceRow(first + index);
                const auto weight = std::uint16_t(weights[index]);
                std::uint16_t* sums = m_sums.data();
                for (std::size_t byte = 0; byte < m_rowBytes; byte += 8) {
                    Sums8 sum = __builtin_convertvector(loadVector<Bytes8>(source + byte), Sums8) * weight;
                    if (index > 0)
                        sum += loadVector<Sums8>(sums + byte);
                    std::memcpy(sums + byte, &sum, sizeof sum);
                }
            }
            break;
        }
        // Then across, the four bytes of a pixel at once; the usual few pairs as a fixed count,
        // which the compiler unrolls.
        std::uint8_t* target = m_image.bits() + m_place.origin + std::ptrdiff_t(row) * m_place.down;
        switch (m_pairs) {
        case 1: acrossRow<1>(target); break;
        case 2: acrossRow<2>(target); break;
        case 3: acrossRow<3>(target); break;
        default: acrossRow<0>(target); break;
        }
    }

    const std::uint8_t* sourceRow(int row) const { return m_rows.data() + std::size_t(row % m_slots) * m_rowBytes; }

    // The column sums of Count source rows from `first`, weighted.
    template <int Count>
    void downRow(int first, const int* weights)
    {
        const std::uint8_t* sources[Count];
        std::uint16_t rowWeights[Count];
        for (int index = 0; index < Count; ++index) {
            sources[index] = sourceRow(first + index);
            rowWeights[index] = std::uint16_t(weights[index]);
        }
        std::uint16_t* sums = m_sums.data();
        for (std::size_t byte = 0; byte < m_rowBytes; byte += 8) {
            Sums8 sum = __builtin_convertvector(loadVector<Bytes8>(sources[0] + byte), Sums8) * rowWeights[0];
            for (int index = 1; index < Count; ++index)
                sum += __builtin_convertvector(loadVector<Bytes8>(sources[index] + byte), Sums8) * rowWeights[index];
            std::memcpy(sums + byte, &sum, sizeof sum);
        }
    }

    // One result row from the column sums; Pairs is m_pairs, or 0 to read it.
    template <int Pairs>
    void acrossRow(std::uint8_t* target) const
    {
        const int pairs = Pairs > 0 ? Pairs : m_pairs;
        const std::uint32_t* pairWeights = m_pairWeights.data();
        const int* tapFirst = m_tapFirst.data();
        for (int x = 0; x < m_target.width(); ++x, target += m_place.right, pairWeights += pairs) {
            const QRgb value = acrossPixel(m_sums.data() + tapFirst[x], pairWeights, pairs) | 0xFF000000u;
            std::memcpy(target, &value, sizeof value);
        }
    }

    // One result pixel from `pairs` pairs of neighbouring pixels' column sums.
    static inline __attribute__((always_inline)) QRgb acrossPixel(const std::uint16_t* sums,
                                                                  const std::uint32_t* pairWeights, int pairs)
    {
#if defined(__SSE2__)
        __m128i total = _mm_set1_epi32(1 << (resultShift - 1));
        for (int pair = 0; pair < pairs; ++pair, sums += 8) {
            // The two pixels' channels side by side, each channel's pair weighted and added in one.
            const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
            const __m128i channels = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
            total = _mm_add_epi32(total, _mm_madd_epi16(channels, _mm_set1_epi32(int(pairWeights[pair]))));
        }
        const __m128i bytes = _mm_srli_epi32(total, resultShift);
        return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes)));
#else
        std::int32_t total[4] = {};
        for (int pair = 0; pair < pairs; ++pair, sums += 8)
            for (int channel = 0; channel < 4; ++channel)
                total[channel] += std::int32_t(sums[channel]) * std::int32_t(pairWeights[pair] & 0xFFFF) +
                    std::int32_t(sums[4 + channel]) * std::int32_t(pairWeights[pair] >> 16);
        std::uint8_t bytes[4];
        for (int channel = 0; channel < 4; ++channel)
            bytes[channel] = std::uint8_t(std::min(255, (total[channel] + (1 << (resultShift - 1))) >> resultShift));
        QRgb value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
#endif
    }

    AreaAxis m_across;
    AreaAxis m_down;
    QSize m_target;
    QImage m_image;
    Placement m_place{};
    int m_pairs = 1;
    std::vector<int> m_tapFirst; // in samples of the column sums
    std::vector<std::uint32_t> m_pairWeights; // two weights of 16 bits each
    int m_slots = 1;
    std::size_t m_rowBytes = 0;
    std::vector<std::uint8_t> m_rows; // the last m_slots source rows, each in slot (row % m_slots)
    std::vector<std::uint16_t> m_sums;
    int m_read = 0;
    int m_made = 0;
};

// The rows libjpeg decodes at the size shown, written turned upright: straight into the picture
// when it stands as stored, through one row otherwise.
class RowPlacer {
public:
    RowPlacer(QSize size, int orientation) : m_size(size)
    {
        m_image = uninitializedPicture(orientedSize(size, orientation), QImage::Format_RGB32);
        if (m_image.isNull())
            return;
        m_place = uprightPlacement(orientation, size, m_image.bytesPerLine());
        if (orientation != 1)
            m_row.resize(std::size_t(size.width()));
    }

    bool valid() const { return !m_image.isNull(); }

    JSAMPROW nextRow()
    {
        return m_row.empty() ? m_image.scanLine(m_read) : reinterpret_cast<JSAMPROW>(m_row.data());
    }

    void rowWritten()
    {
        if (!m_row.empty()) {
            std::uint8_t* target = m_image.bits() + m_place.origin + std::ptrdiff_t(m_read) * m_place.down;
            for (const std::uint32_t pixel : m_row) {
                std::memcpy(target, &pixel, sizeof pixel);
                target += m_place.right;
            }
        }
        ++m_read;
    }

    QImage takeImage() { return m_read == m_size.height() ? std::exchange(m_image, QImage()) : QImage(); }

private:
    QSize m_size;
    QImage m_image;
    Placement m_place{};
    std::vector<std::uint32_t> m_row;
    int m_read = 0;
};

// Bytes of a TIFF structure in its own byte order; nothing past its end.
class TiffBytes {
public:
    TiffBytes(const JOCTET* data, std::size_t size, bool bigEndian) : m_data(data), m_size(size), m_bigEndian(bigEndian) {}

    std::optional<std::uint32_t> read(std::size_t at, std::size_t count) const
    {
        if (at > m_size || count > m_size - at)
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t index = 0; index < count; ++index) {
            const std::uint32_t byte = m_data[at + (m_bigEndian ? index : count - 1 - index)];
            value = value << 8 | byte;
        }
        return value;
    }

private:
    const JOCTET* m_data;
    std::size_t m_size;
    bool m_bigEndian;
};

// The orientation the camera tagged in the first EXIF segment: its first orientation entry in
// the chain of TIFF directories, as Qt's own JPEG reader finds it; 1, as stored, where there is
// none or it is not a single value from 1 to 8.
int exifOrientation(jpeg_saved_marker_ptr markers)
{
    constexpr std::size_t exifHeader = 6;
    for (; markers; markers = markers->next) {
        if (markers->marker != JPEG_APP0 + 1 || markers->data_length < exifHeader + 8 ||
            std::memcmp(markers->data, "Exif\0\0", exifHeader) != 0)
            continue;
        const JOCTET* tiff = markers->data + exifHeader;
        if (tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M'))
            return 1;
        const TiffBytes bytes(tiff, markers->data_length - exifHeader, tiff[0] == 'M');
        std::optional<std::uint32_t> directory = bytes.read(4, 4);
        // A few directories at most: a loop of offsets ends too.
        for (int visited = 0; visited < 10 && directory && *directory >= 8; ++visited) {
            const auto entries = bytes.read(*directory, 2);
            if (!entries)
                return 1;
            for (std::uint32_t entry = 0; entry < *entries; ++entry) {
                const std::size_t at = std::size_t(*directory) + 2 + std::size_t(entry) * 12;
                const auto tag = bytes.read(at, 2);
                if (!tag)
                    return 1;
                if (*tag != 0x0112)
                    continue;
                const auto type = bytes.read(at + 2, 2);
                const auto count = bytes.read(at + 4, 4);
                const auto value = bytes.read(at + 8, 2);
                const bool single = type == 3u && count == 1u && value;
                return single && *value >= 1 && *value <= 8 ? int(*value) : 1;
            }
            directory = bytes.read(std::size_t(*directory) + 2 + std::size_t(*entries) * 12, 4);
        }
        return 1;
    }
    return 1;
}

// Everything between setjmp and a possible longjmp is plain C state or caller-owned storage,
// so no destructor is skipped.
bool readHeader(jpeg_decompress_struct* info, ErrorManager* errors, FileSource* file, const QByteArray* data)
{
    if (setjmp(errors->jump))
        return false;
    if (file)
        readFrom(info, file);
    else
        jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data->constData()), (unsigned long)data->size());
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK &&
        (info->jpeg_color_space == JCS_YCbCr || info->jpeg_color_space == JCS_RGB);
}

// As readHeader, into rows made for libjpeg's output size.
template <typename Rows>
bool readRows(jpeg_decompress_struct* info, ErrorManager* errors, Rows& rows)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = rows.nextRow();
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
        rows.rowWritten();
    }
    jpeg_finish_decompress(info);
    return true;
}

// As readHeader. The result is the upright picture at exactly storedSize turned by orientation:
// libjpeg's at the smallest N/8 that still covers it, placed as it comes when that is the size
// shown and averaged down otherwise.
bool decompress(jpeg_decompress_struct* info, ErrorManager* errors, QSize storedSize, int orientation,
                std::optional<RowShrinker>* shrinker, std::optional<RowPlacer>* placer, JOCTET** icc,
                unsigned int* iccLength)
{
    if (setjmp(errors->jump))
        return false;
    info->out_color_space = rgb32Layout;
    info->scale_denom = 8;
    unsigned int scale = 8;
    for (unsigned int candidate = 7; candidate >= 1; --candidate) {
        info->scale_num = candidate;
        jpeg_calc_output_dimensions(info);
        if (int(info->output_width) < storedSize.width() || int(info->output_height) < storedSize.height())
            break;
        scale = candidate;
    }
    info->scale_num = scale;
    jpeg_calc_output_dimensions(info);
    jpeg_read_icc_profile(info, icc, iccLength);
    const QSize decoded(int(info->output_width), int(info->output_height));
    if (decoded == storedSize) {
        placer->emplace(storedSize, orientation);
        return (*placer)->valid() && readRows(info, errors, **placer);
    }
    shrinker->emplace(decoded, storedSize, orientation);
    return (*shrinker)->valid() && readRows(info, errors, **shrinker);
}

} // namespace

std::optional<DecodedImage> decodeJpegToLongEdge(const ImageSource& source, int longEdge)
{
    // A file is read a little at a time rather than whole into fresh memory.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        source.bytes ? nullptr : std::fopen(source.path.c_str(), "rbe"), &std::fclose);
    if (!source.bytes && !file)
        return std::nullopt;

    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = ignoreMessage;
    jpeg_create_decompress(&info);
    // Left as it comes: the reads fill it, and zeroing it first took a page fault per 4 KiB.
    const std::size_t bufferSize = file ? readSize : 0;
    const std::unique_ptr<JOCTET[]> buffer(file ? new JOCTET[bufferSize] : nullptr);
    FileSource fileSource{{}, file.get(), buffer.get(), bufferSize, false};
    ImageHeader header;
    std::optional<RowShrinker> shrinker;
    std::optional<RowPlacer> placer;
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    bool decoded = readHeader(&info, &errors, file ? &fileSource : nullptr, source.bytes);
    if (decoded) {
        header.format = "jpeg";
        header.storedSize = QSize(int(info.image_width), int(info.image_height));
        header.orientation = exifOrientation(info.marker_list);
        header.displayedSize = orientedSize(header.storedSize, header.orientation);
        const QSize shown = sizeForLongEdge(header.displayedSize, longEdge);
        decoded = decompress(&info, &errors, orientedSize(shown, header.orientation), header.orientation, &shrinker,
                             &placer, &icc, &iccLength);
    }
    jpeg_destroy_decompress(&info);
    QByteArray profile;
    if (icc) {
        profile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccLength));
        std::free(icc);
    }
    QImage image = !decoded ? QImage() : shrinker ? shrinker->takeImage() : placer ? placer->takeImage() : QImage();
    if (image.isNull())
        return std::nullopt;
    if (!profile.isEmpty()) {
        const QColorSpace colorSpace = QColorSpace::fromIccProfile(profile);
        if (colorSpace.isValid())
            image.setColorSpace(colorSpace);
    }
    return DecodedImage{normalizedImage(std::move(image)), std::move(header)};
}

} // namespace platform
