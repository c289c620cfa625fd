#include "Platform/Imaging/JpegScaledDecoder.h"

#include "Platform/Imaging/YCbCrScaler.h"

#include <QColorSpace>

#include <array>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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
// through.
struct McuRows {
    std::vector<std::uint8_t> samples[3];
    std::vector<JSAMPROW> rows[3];
};

// Rows of MCUs passed from libjpeg on the decoding thread to the scaler on a thread of its
// own, so the averaging down runs beside the decoding instead of after it.
class ScalerThread {
public:
    ScalerThread(YCbCrScaler& scaler, const jpeg_decompress_struct& info) : m_scaler(scaler)
    {
        for (McuRows& slot : m_slots)
            for (int index = 0; index < 3; ++index) {
                const jpeg_component_info& component = info.comp_info[index];
                const int rows = component.v_samp_factor * scaledBlockSize(component);
                const int stride = int(component.width_in_blocks) * scaledBlockSize(component);
                slot.samples[index].resize(std::size_t(stride) * std::size_t(rows));
                for (int row = 0; row < rows; ++row)
                    slot.rows[index].push_back(slot.samples[index].data() + std::size_t(stride) * std::size_t(row));
            }
        m_thread = std::thread([this] { run(); });
    }
    ~ScalerThread() { finish(); }
    ScalerThread(const ScalerThread&) = delete;
    ScalerThread& operator=(const ScalerThread&) = delete;

    // The rows to fill next, once the scaler is done with what they held.
    McuRows& nextFree()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_filled - m_taken < m_slots.size(); });
        return m_slots[m_filled % m_slots.size()];
    }
    // The rows from nextFree are filled.
    void handOver()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_filled;
        }
        m_changed.notify_all();
    }
    // No more rows come; returns once the scaler has taken every row handed over.
    void finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_taken < m_filled || m_finished; });
            if (m_taken == m_filled)
                return;
            McuRows& slot = m_slots[m_taken % m_slots.size()];
            lock.unlock();
            for (int index = 0; index < 3; ++index)
                m_scaler.addRows(index, slot.rows[index].data(), int(slot.rows[index].size()));
            lock.lock();
            ++m_taken;
            m_changed.notify_all();
        }
    }

    YCbCrScaler& m_scaler;
    std::array<McuRows, 4> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_filled = 0;
    std::size_t m_taken = 0;
    bool m_finished = false;
    std::thread m_thread;
};

// Hands every row of MCUs to the scaler's thread as libjpeg makes it. No local here needs a
// destructor, so a longjmp out of libjpeg skips none. False on error.
bool readPlanes(jpeg_decompress_struct* info, ScalerThread* scaler)
{
    // Each call hands out one row of MCUs: v_samp_factor block rows of every component.
    const int linesPerCall = info->max_v_samp_factor * scaledBlockSize(info->comp_info[0]);
    while (info->output_scanline < info->output_height) {
        McuRows& buffers = scaler->nextFree();
        JSAMPARRAY arrays[3] = {buffers.rows[0].data(), buffers.rows[1].data(), buffers.rows[2].data()};
        if (jpeg_read_raw_data(info, arrays, JDIMENSION(linesPerCall)) == 0)
            return false;
        scaler->handOver();
    }
    return true;
}

// Everything between setjmp and a possible longjmp is plain C state: no destructor is skipped.
// The result lands in caller-owned storage: an RGB image, or for a plain YCbCr JPEG the
// picture at exactly minimumSize, made by the scaler.
bool decompress(jpeg_decompress_struct* info, ErrorManager* errors, std::FILE* file, const QByteArray* data,
                QSize minimumSize,
                QImage* image, std::optional<YCbCrScaler>* scaler, std::optional<ScalerThread>* scalerThread,
                JOCTET** icc, unsigned int* iccLength)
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
        scalerThread->emplace(**scaler, *info);
        if (!readPlanes(info, &**scalerThread))
            return false;
        jpeg_finish_decompress(info);
        (*scalerThread)->finish();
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
    std::optional<YCbCrScaler> scaler;
    std::optional<ScalerThread> scalerThread; // ends before the scaler it feeds
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    const bool decoded = decompress(&info, &errors, file.get(), source.bytes, minimumSize, &image, &scaler, &scalerThread, &icc,
                                    &iccLength);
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
