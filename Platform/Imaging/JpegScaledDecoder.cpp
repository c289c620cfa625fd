#include "Platform/Imaging/JpegScaledDecoder.h"

#include "Platform/Imaging/YCbCrScaler.h"

#include <QColorSpace>
#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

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

constexpr J_COLOR_SPACE rgb32Layout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;

#if JPEG_LIB_VERSION >= 70
int scaledBlockSize(const jpeg_component_info& component) { return component.DCT_h_scaled_size; }
#else
int scaledBlockSize(const jpeg_component_info& component) { return component.DCT_scaled_size; }
#endif

// Colour JPEGs as cameras write them: three components, luma and two chroma, each sampled at
// most twice as densely as another.
bool plainYCbCr(const jpeg_decompress_struct* info)
{
    if (info->jpeg_color_space != JCS_YCbCr || info->num_components != 3)
        return false;
    for (int index = 0; index < 3; ++index) {
        const jpeg_component_info& component = info->comp_info[index];
        if (component.h_samp_factor > 2 || component.v_samp_factor > 2)
            return false;
    }
    return true;
}

// The three planes as the DCT leaves them, with the row pointers libjpeg writes through.
struct RawPlanes {
    std::vector<std::uint8_t> samples[3];
    std::vector<JSAMPROW> rows[3];
    PixelPlane described[3];
};

// Fills caller-owned planes, so a longjmp out of libjpeg skips no destructor. False on error.
bool readPlanes(jpeg_decompress_struct* info, RawPlanes* planes)
{
    // Each call hands out one row of MCUs: v_samp_factor block rows of every component.
    const int linesPerCall = info->max_v_samp_factor * scaledBlockSize(info->comp_info[0]);
    const int calls = (int(info->output_height) + linesPerCall - 1) / linesPerCall;
    for (int index = 0; index < 3; ++index) {
        const jpeg_component_info& component = info->comp_info[index];
        const int rows = component.v_samp_factor * scaledBlockSize(component) * calls;
        const int stride = int(component.width_in_blocks) * scaledBlockSize(component);
        planes->samples[index].resize(std::size_t(stride) * std::size_t(rows));
        planes->rows[index].resize(std::size_t(rows));
        for (int row = 0; row < rows; ++row)
            planes->rows[index][std::size_t(row)] = planes->samples[index].data() + std::size_t(stride) * std::size_t(row);
        planes->described[index] = PixelPlane{planes->samples[index].data(), stride, int(component.downsampled_width),
                                              int(component.downsampled_height)};
    }
    for (int call = 0; call < calls && info->output_scanline < info->output_height; ++call) {
        JSAMPARRAY arrays[3];
        for (int index = 0; index < 3; ++index)
            arrays[index] = planes->rows[index].data() +
                std::ptrdiff_t(call) * info->comp_info[index].v_samp_factor * scaledBlockSize(info->comp_info[index]);
        if (jpeg_read_raw_data(info, arrays, JDIMENSION(linesPerCall)) == 0)
            return false;
    }
    return true;
}

// Everything between setjmp and a possible longjmp is plain C state: no destructor is skipped.
// The result lands in caller-owned storage: an RGB image, or the three planes of a plain
// YCbCr JPEG (raw is then true).
bool decompress(jpeg_decompress_struct* info, ErrorManager* errors, const QByteArray* data, QSize minimumSize,
                QImage* image, RawPlanes* planes, bool* raw, JOCTET** icc,
                unsigned int* iccLength)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data->constData()), (unsigned long)data->size());
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_RGB)
        return false;
    info->out_color_space = rgb32Layout;
    info->scale_denom = 8;
    unsigned int scale = 8;
    for (unsigned int candidate = 7; candidate >= 1; --candidate) {
        info->scale_num = candidate;
        jpeg_calc_output_dimensions(info);
        if (int(info->output_width) < minimumSize.width() || int(info->output_height) < minimumSize.height())
            break;
        scale = candidate;
    }
    if (scale == 8)
        return false;
    info->scale_num = scale;
    jpeg_read_icc_profile(info, icc, iccLength);
    // A colour photo is averaged down in its own planes and turned into RGB only at the size
    // shown: libjpeg's colour conversion and chroma upsampling of the larger picture are skipped.
    *raw = plainYCbCr(info);
    if (*raw) {
        info->out_color_space = JCS_YCbCr;
        info->raw_data_out = TRUE;
        jpeg_start_decompress(info);
        if (!readPlanes(info, planes))
            return false;
        jpeg_finish_decompress(info);
        return true;
    }
    jpeg_start_decompress(info);
    *image = QImage(int(info->output_width), int(info->output_height), QImage::Format_RGB32);
    if (image->isNull())
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = image->scanLine(int(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

QImage decodeJpegShrunk(const ImageSource& source, QSize minimumSize)
{
    QByteArray data;
    if (source.bytes) {
        data = *source.bytes;
    } else {
        QFile input(QFile::decodeName(source.path.c_str()));
        if (!input.open(QIODevice::ReadOnly))
            return {};
        data = input.readAll();
    }

    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = ignoreMessage;
    jpeg_create_decompress(&info);
    QImage image;
    RawPlanes planes;
    bool raw = false;
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    const bool decoded =
        decompress(&info, &errors, &data, minimumSize, &image, &planes, &raw, &icc, &iccLength);
    jpeg_destroy_decompress(&info);
    if (decoded && raw) {
        // JPEG's own YCbCr: the BT.601 matrix over the full range.
        image = scaledYCbCrToRgb(planes.described[0], planes.described[1], planes.described[2], *ycbcrMatrix(6, true),
                                 minimumSize);
    }
    QByteArray profile;
    if (icc) {
        profile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccLength));
        std::free(icc);
    }
    if (!decoded || image.isNull())
        return {};
    if (!profile.isEmpty()) {
        const QColorSpace colorSpace = QColorSpace::fromIccProfile(profile);
        if (colorSpace.isValid())
            image.setColorSpace(colorSpace);
    }
    return image;
}

} // namespace platform
