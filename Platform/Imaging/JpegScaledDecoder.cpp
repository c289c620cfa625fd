#include "Platform/Imaging/JpegScaledDecoder.h"

#include "Platform/Imaging/YCbCrScaler.h"

#include <QColorSpace>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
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

// One row of MCUs of each plane as the DCT leaves it, with the row pointers libjpeg writes
// through, reused for every row of MCUs.
struct McuRows {
    std::vector<std::uint8_t> samples[3];
    std::vector<JSAMPROW> rows[3];
};

// Hands the scaler every row as libjpeg makes it. Caller-owned state only, so a longjmp out
// of libjpeg skips no destructor. False on error.
bool readPlanes(jpeg_decompress_struct* info, McuRows* buffers, YCbCrScaler* scaler)
{
    // Each call hands out one row of MCUs: v_samp_factor block rows of every component.
    const int linesPerCall = info->max_v_samp_factor * scaledBlockSize(info->comp_info[0]);
    for (int index = 0; index < 3; ++index) {
        const jpeg_component_info& component = info->comp_info[index];
        const int rows = component.v_samp_factor * scaledBlockSize(component);
        const int stride = int(component.width_in_blocks) * scaledBlockSize(component);
        buffers->samples[index].resize(std::size_t(stride) * std::size_t(rows));
        buffers->rows[index].resize(std::size_t(rows));
        for (int row = 0; row < rows; ++row)
            buffers->rows[index][std::size_t(row)] = buffers->samples[index].data() + std::size_t(stride) * std::size_t(row);
    }
    while (info->output_scanline < info->output_height) {
        JSAMPARRAY arrays[3] = {buffers->rows[0].data(), buffers->rows[1].data(), buffers->rows[2].data()};
        if (jpeg_read_raw_data(info, arrays, JDIMENSION(linesPerCall)) == 0)
            return false;
        for (int index = 0; index < 3; ++index)
            scaler->addRows(index, buffers->rows[index].data(), int(buffers->rows[index].size()));
    }
    return true;
}

// Everything between setjmp and a possible longjmp is plain C state: no destructor is skipped.
// The result lands in caller-owned storage: an RGB image, or for a plain YCbCr JPEG the
// picture at exactly minimumSize, made by the scaler.
bool decompress(jpeg_decompress_struct* info, ErrorManager* errors, std::FILE* file, const QByteArray* data,
                QSize minimumSize,
                QImage* image, McuRows* buffers, std::optional<YCbCrScaler>* scaler, JOCTET** icc,
                unsigned int* iccLength)
{
    if (setjmp(errors->jump))
        return false;
    if (file)
        jpeg_stdio_src(info, file);
    else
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
    if (plainYCbCr(info)) {
        info->out_color_space = JCS_YCbCr;
        info->raw_data_out = TRUE;
        jpeg_start_decompress(info);
        std::array<QSize, 3> planes;
        for (int index = 0; index < 3; ++index)
            planes[std::size_t(index)] = QSize(int(info->comp_info[index].downsampled_width),
                                               int(info->comp_info[index].downsampled_height));
        // JPEG's own YCbCr: the BT.601 matrix over the full range.
        scaler->emplace(planes, *ycbcrMatrix(6, true), minimumSize);
        if (!readPlanes(info, buffers, &**scaler))
            return false;
        jpeg_finish_decompress(info);
        *image = (*scaler)->takeImage();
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
    // A file is read a little at a time rather than whole into fresh memory.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        source.bytes ? nullptr : std::fopen(source.path.c_str(), "rbe"), &std::fclose);
    if (!source.bytes && !file)
        return {};

    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = ignoreMessage;
    jpeg_create_decompress(&info);
    QImage image;
    McuRows buffers;
    std::optional<YCbCrScaler> scaler;
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    const bool decoded = decompress(&info, &errors, file.get(), source.bytes, minimumSize, &image, &buffers, &scaler, &icc, &iccLength);
    jpeg_destroy_decompress(&info);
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
