#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <filesystem>
#include <vector>

namespace media_fixtures {

// An animation of solid-colour frames made with the ffmpeg command; extension "gif" or "webp".
std::filesystem::path makeAnimation(const std::filesystem::path& folder, const std::string& name,
                                    const std::vector<QColor>& colours, QSize size, int framesPerSecond);

// A JPEG whose stored pixels are the image given, tagged with an EXIF orientation.
std::filesystem::path makeJpeg(const std::filesystem::path& folder, const std::string& name, const QImage& stored,
                               int orientation = 1);

// A short video of solid colour made with the ffmpeg command.
std::filesystem::path makeVideo(const std::filesystem::path& folder, const std::string& name, QSize size,
                                double seconds, const QColor& colour);

// A video made of solid-colour stretches of the given length each, in order.
std::filesystem::path makeSegmentedVideo(const std::filesystem::path& folder, const std::string& name, QSize size,
                                         double secondsEach, const std::vector<QColor>& colours);

// Left half one colour, right half another.
QImage twoToneImage(QSize size, const QColor& left, const QColor& right);

// Whether a colour is close to another in every channel.
bool near(const QColor& actual, const QColor& expected, int tolerance = 40);

} // namespace media_fixtures
