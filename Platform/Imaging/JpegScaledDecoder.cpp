#include "Platform/Imaging/JpegScaledDecoder.h"

#include <QColorSpace>
#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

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

// Everything between setjmp and a possible longjmp is plain C state: no destructor is skipped.
// The result lands in caller-owned storage.
bool decompress(jpeg_decompress_struct* info, ErrorManager* errors, const QByteArray* data, QSize minimumSize,
                QImage* image, JOCTET** icc, unsigned int* iccLength)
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
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    const bool decoded = decompress(&info, &errors, &data, minimumSize, &image, &icc, &iccLength);
    jpeg_destroy_decompress(&info);
    QByteArray profile;
    if (icc) {
        profile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccLength));
        std::free(icc);
    }
    if (!decoded)
        return {};
    if (!profile.isEmpty()) {
        const QColorSpace colorSpace = QColorSpace::fromIccProfile(profile);
        if (colorSpace.isValid())
            image.setColorSpace(colorSpace);
    }
    return image;
}

} // namespace platform
