/*
 * Turns an animated picture file into a list of equally sized frames in memory, each with its
 * delay, keeping the pixel data within a byte budget. decodeAnimationFrames reads the stored size
 * and frame count first and lets targetSize settle one size for the whole animation. It then reads
 * the frames in order, scaling and converting them one at a time. Nothing is shared between calls.
 */
#include "DisplayEngine/MediaViews/AnimatedFrameDecoder.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Takes milliseconds and hands on seconds, so 40 becomes 0.04; a negative delay becomes no value
// at all. Other formats get the default properties.
FrameDelayProperties delayPropertiesFor(const QByteArray& format, int delayMilliseconds)
{
    FrameDelayProperties properties;
    const std::optional<double> delay =
        delayMilliseconds >= 0 ? std::optional<double>(delayMilliseconds / 1000.0) : std::nullopt;
    if (format == "webp") {
        properties.hasWebPProperties = true;
        properties.webPDelay = delay;
    } else if (format == "gif") {
        // The stored GIF delay is the unclamped one; nothing here clamps it.
        properties.hasGIFProperties = true;
        properties.gifUnclampedDelay = delay;
        properties.gifDelay = delay;
    }
    return properties;
}

// Bytes grow with the square of the scale, hence the square root. A 4000 by 3000 picture limited
// to 2000 by 2000 starts at scale 0.5; 100 such frames need 1.2 billion bytes against a budget of
// 201,326,592, so the scale drops to about 0.205 and the size to 819 by 614.
QSize targetSize(QSize stored, QSize maximumPixelSize, int frameCount, std::int64_t maximumBytes)
{
    double scale = 1;
    if (maximumPixelSize.width() > 0 && maximumPixelSize.height() > 0) {
        scale = std::min({1.0, double(maximumPixelSize.width()) / stored.width(),
                          double(maximumPixelSize.height()) / stored.height()});
    }
    const double bytesPerFrame = double(stored.width()) * stored.height() * 4 * scale * scale;
    const double total = bytesPerFrame * std::max(frameCount, 1);
    if (total > double(maximumBytes))
        scale *= std::sqrt(double(maximumBytes) / total);
    return QSize(std::max(1, int(std::lround(stored.width() * scale))), std::max(1, int(std::lround(stored.height() * scale))));
}

} // namespace

std::optional<DecodedAnimation> decodeAnimationFrames(const std::filesystem::path& file, const FrameSizing& sizing,
                                                      std::int64_t maximumBytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    const QSize stored = reader.size();
    if (!reader.canRead() || !stored.isValid() || stored.isEmpty())
        return std::nullopt;
    // A format that gives no count is read as a single frame.
    const int declaredCount = std::max(reader.imageCount(), 1);
    const QSize target = targetSize(stored, sizing ? sizing(stored) : stored, declaredCount, maximumBytes);

    DecodedAnimation animation;
    animation.imageSize = stored;
    std::int64_t bytes = 0;
    for (int index = 0; index < declaredCount; ++index) {
        QImage frame;
        if (!reader.read(&frame) || frame.isNull()) {
            // A damaged frame is left out with its delay; the others still play.
            if (!reader.canRead())
                break;
            continue;
        }
        // Asked right after the read, before the reader moves on to another frame.
        const int delay = reader.nextImageDelay();
        if (frame.size() != target)
            frame = frame.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Four bytes per pixel, the figure targetSize budgets with.
        frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        bytes += frame.sizeInBytes();
        // A file holding more frames than it declared cannot push past the budget.
        if (bytes > maximumBytes)
            break;
        animation.frames.push_back(std::move(frame));
        animation.delayProperties.push_back(delayPropertiesFor(format, delay));
    }
    if (animation.frames.empty())
        return std::nullopt;
    return animation;
}

} // namespace engine
