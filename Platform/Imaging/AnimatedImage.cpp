/*
 * Walks through an image file with Qt's reader, decoding frame after frame just to count them and
 * note their delays, and returns those facts or an error that names the file.
 */
#include "Platform/Imaging/AnimatedImage.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

namespace platform {

MediaResult<AnimationInfo> readAnimation(const std::filesystem::path& file, int maxFrames)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return MediaError{"Cannot read animation " + file.string() + ": no readable file"};
    QImageReader reader(QFile::decodeName(file.c_str()));
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return MediaError{"Cannot read animation " + file.string() + ": " + reader.errorString().toStdString()};

    AnimationInfo info;
    info.size = reader.size();
    info.loopCount = reader.loopCount();
    QImage frame;
    // A frame that fails to decode ends the count without an error, as long as one was read before
    // it.
    while (info.frameCount < maxFrames && reader.read(&frame)) {
        ++info.frameCount;
        info.frameDelaysMilliseconds.push_back(reader.nextImageDelay());
        if (!reader.supportsAnimation())
            break;
    }
    if (info.frameCount == 0)
        return MediaError{"Cannot read animation " + file.string() + ": " + reader.errorString().toStdString()};
    // Some formats do not tell their size before decoding.
    if (!info.size.isValid())
        info.size = frame.size();
    return info;
}

} // namespace platform
