#pragma once

// The one library of photo and video fixtures made at test time: quadrant-coloured images
// whose corners prove orientation, EXIF segments written byte by byte, and files made by the
// ffmpeg, convert and heif-enc commands (started with argument lists).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace media_fixtures {

inline const QColor red{255, 0, 0};
inline const QColor green{0, 255, 0};
inline const QColor blue{0, 0, 255};
inline const QColor white{255, 255, 255};

// Top-left red, top-right green, bottom-left blue, bottom-right white.
inline QImage quadrantImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, red);
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, green);
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, blue);
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight, white);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A JPEG with an EXIF APP1 segment holding only the orientation, placed right after SOI.
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    const unsigned char segment[] = {
        0xFF, 0xE1, 0x00, 34,                          // APP1, length 34
        'E', 'x', 'i', 'f', 0, 0,                      // EXIF header
        'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // big-endian TIFF, IFD0 at 8
        0x00, 0x01,                                    // one entry
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, // orientation, SHORT, count 1
        0x00, static_cast<unsigned char>(orientation), 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,                        // no next IFD
    };
    QByteArray result = jpeg.left(2);
    result.append(reinterpret_cast<const char*>(segment), sizeof segment);
    result.append(jpeg.mid(2));
    return result;
}

inline void writeBytes(const std::filesystem::path& file, const QByteArray& bytes)
{
    QFile out(QString::fromStdString(file.string()));
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
}

inline std::filesystem::path writeOrientedJpeg(const std::filesystem::path& file, QSize storedSize,
                                               int orientation)
{
    writeBytes(file, withExifOrientation(encoded(quadrantImage(storedSize), "jpeg"), orientation));
    return file;
}

namespace detail {
inline void appendLittleEndian(QByteArray& bytes, quint64 value, int count)
{
    for (int index = 0; index < count; ++index)
        bytes.append(char(value >> (8 * index) & 0xff));
}

inline QByteArray chunk(const char* fourCC, const QByteArray& payload)
{
    QByteArray bytes(fourCC, 4);
    appendLittleEndian(bytes, quint32(payload.size()), 4);
    bytes.append(payload);
    if (payload.size() % 2)
        bytes.append('\0');
    return bytes;
}
} // namespace detail

struct AnimationFrame {
    QImage image;
    int milliseconds;
};

// An animated WebP assembled chunk by chunk around frames that Qt encodes as stills (no
// tool at hand writes per-frame durations faithfully). All frames share the first's size.
inline QByteArray animatedWebp(const std::vector<AnimationFrame>& frames)
{
    using detail::appendLittleEndian;
    const QSize size = frames.front().image.size();
    QByteArray body("WEBP", 4);
    QByteArray header;
    header.append(char(0x02));  // animation
    appendLittleEndian(header, 0, 3);
    appendLittleEndian(header, quint32(size.width() - 1), 3);
    appendLittleEndian(header, quint32(size.height() - 1), 3);
    body.append(detail::chunk("VP8X", header));
    QByteArray animation;
    appendLittleEndian(animation, 0xff000000, 4);  // background
    appendLittleEndian(animation, 0, 2);           // loop forever
    body.append(detail::chunk("ANIM", animation));
    for (const auto& frame : frames) {
        const QByteArray still = encoded(frame.image.convertToFormat(QImage::Format_RGB32), "webp", 100);
        QByteArray payload;
        appendLittleEndian(payload, 0, 6);  // offset 0, 0
        appendLittleEndian(payload, quint32(size.width() - 1), 3);
        appendLittleEndian(payload, quint32(size.height() - 1), 3);
        appendLittleEndian(payload, quint32(frame.milliseconds), 3);
        payload.append(char(0));
        payload.append(still.mid(12));  // the still's image chunk (VP8 or VP8L) after "RIFF....WEBP"
        body.append(detail::chunk("ANMF", payload));
    }
    QByteArray file("RIFF", 4);
    appendLittleEndian(file, quint32(body.size()), 4);
    file.append(body);
    return file;
}

inline bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Runs a tool with an argument list; true when it ran and exited with 0.
inline bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline QString qpath(const std::filesystem::path& file)
{
    return QString::fromStdString(file.string());
}

// A video made by ffmpeg from lavfi sources; extra arguments go before the output name.
inline bool makeVideo(const std::filesystem::path& file, const QStringList& inputsAndOptions)
{
    QStringList arguments{"-hide_banner", "-loglevel", "error", "-y"};
    arguments << inputsAndOptions << qpath(file);
    return runTool("ffmpeg", arguments);
}

// Videos made by ffmpeg on first use, once per process, in a folder removed at exit. A name
// that could not be made is returned anyway (it does not exist).
inline std::filesystem::path videoFixture(const std::string& name)
{
    static const std::filesystem::path folder = [] {
        const auto made = std::filesystem::temp_directory_path() /
                          ("orvella-videos-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("orvella-videos-" + std::to_string(QCoreApplication::applicationPid())),
                                        error);
        });
        return made;
    }();
    const auto path = folder / name;
    if (std::filesystem::exists(path))
        return path;
    if (!std::filesystem::exists(folder / "quadrants.png"))
        writeBytes(folder / "quadrants.png", encoded(quadrantImage({64, 32}), "png"));
    const QString quadrants = qpath(folder / "quadrants.png");
    const QStringList still{"-loop", "1", "-t", "2", "-r", "10", "-i", quadrants};
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    const QStringList testSource{"-f", "lavfi", "-i", "testsrc=s=64x32:d=1:r=10"};
    const QStringList h265{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"};
    const auto copyWith = [&](const std::string& source, const QStringList& options) {
        return runTool("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y", "-i",
                                             qpath(videoFixture(source))} + options + QStringList{qpath(path)});
    };
    if (name == "plain.mp4") {
        makeVideo(path, still + QStringList{"-f", "lavfi", "-i", "sine=d=2"} + h264 + QStringList{"-c:a", "aac"});
    } else if (name == "rotated.mp4") {
        // This ffmpeg honours the rotate tag on a stream copy: it becomes the display matrix.
        copyWith("plain.mp4", {"-c", "copy", "-metadata:s:v:0", "rotate=90"});
    } else if (name == "reference.png") {
        copyWith("rotated.mp4", {"-frames:v", "1"});
    } else if (name == "silent.mkv") {
        makeVideo(path, still + h264);
    } else if (name == "mpeg4.avi") {
        makeVideo(path, testSource + QStringList{"-c:v", "mpeg4"});
    } else if (name == "twotone.mp4") {
        // Red for the first second, blue for the second; a key frame only at the start.
        makeVideo(path, QStringList{"-f", "lavfi", "-i", "color=red:s=64x32:d=1:r=10", "-f", "lavfi", "-i",
                                    "color=blue:s=64x32:d=1:r=10", "-filter_complex", "[0][1]concat=n=2:v=1:a=0",
                                    "-x264-params", "keyint=100:scenecut=0"} + h264);
    } else if (name == "ten-seconds.mp4") {
        // A key frame every second and the index first, so a cut file still knows its length.
        makeVideo(path, QStringList{"-f", "lavfi", "-i", "testsrc=s=320x240:d=10:r=10", "-x264-params",
                                    "keyint=10:scenecut=0", "-movflags", "+faststart"} + h264);
    } else if (name == "truncated.mp4") {
        QFile source(qpath(videoFixture("ten-seconds.mp4")));
        if (source.open(QIODevice::ReadOnly))
            writeBytes(path, source.read(source.size() / 4));
    } else if (name == "hvc1.mp4") {
        makeVideo(path, testSource + h265 + QStringList{"-tag:v", "hvc1"});
    } else if (name == "hev1.mp4") {
        makeVideo(path, testSource + h265);
    } else if (name == "audio-only.mp4") {
        makeVideo(path, {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac"});
    }
    return path;
}

inline bool near(QColor actual, QColor expected, int tolerance = 40)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// Colours a quarter of the way in from each corner, away from edges and block seams.
struct Corners {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

inline Corners cornersOf(const QImage& image)
{
    const int left = image.width() / 4;
    const int right = image.width() * 3 / 4;
    const int top = image.height() / 4;
    const int bottom = image.height() * 3 / 4;
    return {image.pixelColor(left, top), image.pixelColor(right, top), image.pixelColor(left, bottom),
            image.pixelColor(right, bottom)};
}

inline bool cornersNear(const QImage& image, const Corners& expected)
{
    const Corners actual = cornersOf(image);
    return near(actual.topLeft, expected.topLeft) && near(actual.topRight, expected.topRight) &&
           near(actual.bottomLeft, expected.bottomLeft) && near(actual.bottomRight, expected.bottomRight);
}

// Files made in a folder of the test's own; these throw when the file cannot be made, so
// no test goes on without its fixture.

// `image` saved to `file`, in the format its extension names unless one is given.
std::filesystem::path saveImage(const QImage& image, const std::filesystem::path& file, const char* format = nullptr,
                                int quality = -1);

// A photo of one colour.
std::filesystem::path makeSolidPhoto(const std::filesystem::path& file, QSize size, const QColor& colour,
                                     const char* format = nullptr, int quality = -1);

// Runs the ffmpeg command with an argument list (the output file last).
void runFfmpeg(const QStringList& arguments);

// An animation of solid-colour frames made with the ffmpeg command; extension "gif" or "webp".
std::filesystem::path makeAnimation(const std::filesystem::path& folder, const std::string& name,
                                    const std::vector<QColor>& colours, QSize size, int framesPerSecond);

// A JPEG whose stored pixels are the image given, tagged with an EXIF orientation.
std::filesystem::path makeJpeg(const std::filesystem::path& folder, const std::string& name, const QImage& stored,
                               int orientation = 1);

// A short video of solid colour.
std::filesystem::path makeVideo(const std::filesystem::path& folder, const std::string& name, QSize size,
                                double seconds, const QColor& colour);

// A video made of solid-colour stretches of the given length each, in order.
std::filesystem::path makeSegmentedVideo(const std::filesystem::path& folder, const std::string& name, QSize size,
                                         double secondsEach, const std::vector<QColor>& colours);

// Left half one colour, right half another.
QImage twoToneImage(QSize size, const QColor& left, const QColor& right);

// How far two pictures of one size differ, channel by channel (alpha included).
struct ImageDifference {
    int worst = 0;       // the largest difference of one channel
    int pixelsOverTwo = 0; // pixels with a channel more than 2 apart
};
ImageDifference difference(const QImage& left, const QImage& right);

} // namespace media_fixtures
