#pragma once

// Photo-like fixtures and the timing statistics shared by the benchmarks; memory figures come from
// support/ProcessMemory.h.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sched.h>
#include <time.h>

namespace bench_support {

// An EXIF segment (APP1, little-endian TIFF) holding only the orientation a camera tags its
// photo with when it was held turned.
inline QByteArray exifOrientationSegment(int orientation)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto add16 = [&tiff](int value) { tiff.append(char(value & 0xff)).append(char(value >> 8 & 0xff)); };
    add16(1);           // one entry
    add16(0x0112);      // orientation
    add16(3);           // SHORT
    add16(1);           // count 1, as 32 bits
    add16(0);
    add16(orientation); // the value, in the first half of 32 bits
    add16(0);
    add16(0);           // no next IFD
    add16(0);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    const int length = int(body.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff));
    return segment + body;
}

// Smooth gradients with fine noise compress like a photograph, not like a flat test card; an
// orientation other than 0 is tagged in EXIF as a camera held turned does.
inline void writePhoto(const QString& file, QSize size, int seed, int orientation = 0)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 180) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(24u)) - 12;
            const QRgb pixel = line[x];
            line[x] = qRgb(std::clamp(qRed(pixel) + noise, 0, 255), std::clamp(qGreen(pixel) + noise, 0, 255),
                           std::clamp(qBlue(pixel) + noise, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    if (orientation != 0)
        bytes.insert(2, exifOrientationSegment(orientation));
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(bytes);
}

// A bundle as an export writes it, played as `playback` says: `items` items sharing eight
// real-looking 12-megapixel phone photos (the reader checks each item's files all the same).
inline void writePhotoBundle(const std::filesystem::path& root, int items, const nlohmann::json& playback)
{
    std::filesystem::create_directories(root / "media/full");
    std::vector<std::pair<std::string, std::uintmax_t>> photos;
    const QSize size(4032, 3024);
    for (int index = 0; index < 8; ++index) {
        const std::string path = "media/full/p" + std::to_string(index) + ".jpg";
        writePhoto(QString::fromStdString((root / path).string()), size, index + 1);
        photos.emplace_back(path, std::filesystem::file_size(root / path));
    }
    nlohmann::json list = nlohmann::json::array();
    for (int index = 0; index < items; ++index) {
        const auto& [path, bytes] = photos[static_cast<std::size_t>(index) % photos.size()];
        list.push_back({{"id", "item-" + std::to_string(index)},
                        {"media_type", "image"},
                        {"assets", {{"full", {{"path", path}, {"bytes", bytes}, {"width", size.width()}, {"height", size.height()}}}}}});
    }
    const nlohmann::json manifest = {{"format", "orvella.bundle"},
                                     {"format_version", 2},
                                     {"min_reader_version", 1},
                                     {"bundle_id", "bench-" + std::to_string(items)},
                                     {"playback", playback},
                                     {"items", list}};
    std::ofstream(root / "bundle.json", std::ios::binary) << manifest.dump();
}

// The timing below which `fraction` of them lie (nearest rank); 0 for none.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * double(values.size())))];
}

// The middle of the timings (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

inline double worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// "median M p99 P worst W" of the values, each printed with `format` (such as "%.2f").
inline std::string spread(const std::vector<double>& values, const char* format = "%.2f")
{
    const auto number = [format](double value) {
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    return "median " + number(median(values)) + " p99 " + number(percentile(values, 0.99)) + " worst "
        + number(worst(values));
}

// The cores this process may run on, as `taskset` gives them: what its own threads should count.
inline std::vector<int> coresGiven()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set))
            cores.push_back(core);
    }
    return cores;
}

// The cores given and the machine's load, so that every figure says what it was measured beside.
inline std::string conditions()
{
    std::string cores;
    const std::vector<int> given = coresGiven();
    for (std::size_t at = 0; at < given.size();) {
        std::size_t end = at;
        while (end + 1 < given.size() && given[end + 1] == given[end] + 1)
            ++end;
        cores += (cores.empty() ? "" : ",") + std::to_string(given[at])
            + (end > at ? "-" + std::to_string(given[end]) : std::string());
        at = end + 1;
    }
    std::string load;
    std::ifstream average("/proc/loadavg");
    std::string one, five, fifteen;
    if (average >> one >> five >> fifteen)
        load = one + " " + five + " " + fifteen;
    return "cores " + cores + " (" + std::to_string(given.size()) + "), load " + load + " (1/5/15 min)";
}

inline void printConditions(const char* when = "measured on")
{
    std::printf("[%s %s]\n", when, conditions().c_str());
}

// CPU seconds of every thread of this process so far.
inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace bench_support
