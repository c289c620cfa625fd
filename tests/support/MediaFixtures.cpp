/*
 * Makes photos, animations and videos at the paths a test names, and measures how far two pictures
 * differ. Plain photos go through saveImage and moving pictures through runFfmpeg; both throw on
 * failure, which the makers pass on to the test. makeAnimation uses both, saving its frames as
 * stills before ffmpeg joins them. makeJpeg instead puts its bytes together with the header's
 * helpers, to place the orientation tag itself.
 */
#include "support/MediaFixtures.h"

#include <stdexcept>

#include <algorithm>
#include <cstdlib>

namespace media_fixtures {

void runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    // -y overwrites an existing output instead of asking, and the error log level keeps the text
    // thrown below down to what went wrong.
    process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // A missing program and a run of over 60 seconds both make the wait return false, so they
    // throw too.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + process.readAllStandardError().toStdString());
}

std::filesystem::path saveImage(const QImage& image, const std::filesystem::path& file, const char* format,
                                int quality)
{
    if (!image.save(qpath(file), format, quality))
        throw std::runtime_error("could not write the fixture " + file.string());
    return file;
}

std::filesystem::path makeSolidPhoto(const std::filesystem::path& file, QSize size, const QColor& colour,
                                     const char* format, int quality)
{
    // This format has no alpha, so a translucent colour is stored as opaque.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return saveImage(image, file, format, quality);
}

std::filesystem::path makeAnimation(const std::filesystem::path& folder, const std::string& name,
                                    const std::vector<QColor>& colours, QSize size, int framesPerSecond)
{
    for (std::size_t index = 0; index < colours.size(); ++index) {
        // The frames are numbered from 0 without gaps, as ffmpeg reads frame%d.png until a number
        // is missing. After three colours, a frame3.png already in the folder would become a
        // fourth frame, so the folder should hold no such files.
        makeSolidPhoto(folder / ("frame" + std::to_string(index) + ".png"), size, colours[index]);
    }
    const auto output = folder / name;
    QStringList arguments{"-framerate", QString::number(framesPerSecond), "-i", qpath(folder / "frame%d.png")};
    // WebP is made lossless to keep the solid colours exact; in both formats a loop count of 0
    // repeats forever.
    if (output.extension() == ".webp")
        arguments << "-c:v" << "libwebp_anim" << "-lossless" << "1" << "-loop" << "0";
    else
        arguments << "-loop" << "0";
    runFfmpeg(arguments << qpath(output));
    for (std::size_t index = 0; index < colours.size(); ++index)
        std::filesystem::remove(folder / ("frame" + std::to_string(index) + ".png"));
    return output;
}

std::filesystem::path makeJpeg(const std::filesystem::path& folder, const std::string& name, const QImage& stored,
                               int orientation)
{
    const auto output = folder / name;
    // The pixels are stored unturned and only the tag differs: a 40 x 20 image with orientation 6
    // is shown as 20 x 40 by a reader that honours it.
    writeBytes(output, withExifOrientation(encoded(stored, "jpeg"), orientation));
    return output;
}

std::filesystem::path makeVideo(const std::filesystem::path& folder, const std::string& name, QSize size,
                                double seconds, const QColor& colour)
{
    const auto output = folder / name;
    // At 25 frames a second, 2 seconds give 50 frames. yuv420p halves the colour planes both ways,
    // so even sizes fit best, and decoded colours can be slightly off the one asked for.
    runFfmpeg({"-f", "lavfi", "-i",
               QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4")
                   .arg(colour.name())
                   .arg(size.width())
                   .arg(size.height())
                   .arg(seconds),
               "-pix_fmt", "yuv420p", qpath(output)});
    return output;
}

std::filesystem::path makeSegmentedVideo(const std::filesystem::path& folder, const std::string& name, QSize size,
                                         double secondsEach, const std::vector<QColor>& colours)
{
    QStringList arguments;
    QString graph;
    for (std::size_t index = 0; index < colours.size(); ++index) {
        arguments << "-f" << "lavfi" << "-i"
                  << QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4")
                         .arg(colours[index].name())
                         .arg(size.width())
                         .arg(size.height())
                         .arg(secondsEach);
        // Two colours build "[0:v][1:v]concat=n=2:v=1:a=0[out]": the inputs are joined in list
        // order, with one video stream and no sound.
        graph += QStringLiteral("[%1:v]").arg(index);
    }
    graph += QStringLiteral("concat=n=%1:v=1:a=0[out]").arg(colours.size());
    const auto output = folder / name;
    // -g 25 allows at most 25 frames between key frames, one second at this rate, which keeps
    // seeks short.
    arguments << "-filter_complex" << graph << "-map" << "[out]" << "-g" << "25" << "-pix_fmt" << "yuv420p" << qpath(output);
    runFfmpeg(arguments);
    return output;
}

QImage twoToneImage(QSize size, const QColor& left, const QColor& right)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(right);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, left);
    return image;
}

ImageDifference difference(const QImage& left, const QImage& right)
{
    // Premultiplying makes fully transparent pixels equal whatever colour they carry, and gives
    // both images the 32-bit layout the QRgb reads below rely on.
    const QImage a = left.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = right.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ImageDifference result;
    if (a.size() != b.size()) {
        // Different sizes report the largest possible difference but leave pixelsOverTwo at 0, so
        // that count alone doesn't show a mismatch.
        result.worst = 255;
        return result;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto* first = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* second = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // A pixel counts by its worst channel: (10, 20, 30) against (10, 24, 29) gives 4,
            // which raises worst to at least 4 and adds one to pixelsOverTwo.
            const int channel = std::max({std::abs(qRed(first[x]) - qRed(second[x])),
                                          std::abs(qGreen(first[x]) - qGreen(second[x])),
                                          std::abs(qBlue(first[x]) - qBlue(second[x])),
                                          std::abs(qAlpha(first[x]) - qAlpha(second[x]))});
            result.worst = std::max(result.worst, channel);
            result.pixelsOverTwo += channel > 2;
        }
    }
    return result;
}

} // namespace media_fixtures
