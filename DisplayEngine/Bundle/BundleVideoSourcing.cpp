/*
 * Collects facts about a video file and one poster frame for it. inspect takes the facts from an
 * opened decoder, or from a plain inspection when no decoder opens, then makes up to two tries for
 * a poster: the middle of the video, then a fixed fallback time. A failed try yields an empty
 * optional, so the facts survive without a poster. Codec tags become names through fixed tables.
 */
#include "DisplayEngine/Bundle/BundleVideoSourcing.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Core/MediaExtensions.h"
#include "Platform/Log.h"
#include "Platform/Video/VideoCodecTags.h"
#include "Platform/Video/VideoDecoder.h"

#include <array>
#include <cmath>
#include <utility>

namespace engine {
namespace {

using platform::fourCharCode;

const platform::Logger& videoLog()
{
    // Never destroyed: a worker may log as the process ends.
    static const platform::Logger& logger = *new platform::Logger("BundleWriter");
    return logger;
}

// A poster time as the writer asks for it: seconds on a 600-per-second time scale, finite
// and not negative; anything else fails the try without decoding.
std::optional<double> posterTime(double seconds)
{
    // NaN compares false with < 0, so isfinite has to catch it.
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    // Rounds to the nearest tick: 1.001 s is 600.6 ticks, becomes 601 and comes back as about
    // 1.00167 s.
    const double ticks = std::round(seconds * AVFoundationVideoSource::posterTimeScale);
    // A finite but huge time can overflow to infinity in the multiplication above.
    if (!std::isfinite(ticks))
        return std::nullopt;
    return ticks / AVFoundationVideoSource::posterTimeScale;
}

std::optional<QImage> frameAt(platform::VideoDecoder& decoder, double seconds)
{
    const auto time = posterTime(seconds);
    if (!time)
        return std::nullopt;
    // Any nearby frame will do: decoding to the exact time is not needed for a poster.
    auto frame = decoder.frameNear(*time);
    if (!frame || frame->image.isNull())
        return std::nullopt;
    return frame->image;
}

template <std::size_t Count>
std::string nameOf(const std::array<std::pair<std::uint32_t, const char*>, Count>& table, std::uint32_t code)
{
    for (const auto& [entry, name] : table)
        if (entry == code)
            return name;
    return "unknown";
}

} // namespace

BundleVideoInspection AVFoundationVideoSource::inspect(const std::filesystem::path& file)
{
    BundleVideoInspection inspection;
    const std::string name = file.filename().string();
    auto decoder = platform::VideoDecoder::open(file);
    platform::VideoInfo info;
    if (decoder) {
        info = (*decoder)->info();
    } else if (auto inspected = platform::inspectVideo(file)) {
        info = *inspected;  // e.g. audio only: the facts without a poster
    }

    inspection.durationSeconds = info.durationSeconds;
    if (info.hasVideo) {
        if (info.displayedSize.width() >= 1)
            inspection.width = info.displayedSize.width();
        if (info.displayedSize.height() >= 1)
            inspection.height = info.displayedSize.height();
        inspection.videoCodec = BundleVideoCodecs::videoCodecName(info.videoCodecTag);
    }
    inspection.hasAudio = info.hasAudio;
    if (info.hasAudio)
        inspection.audioCodec = BundleVideoCodecs::audioCodecName(info.audioCodecTag);

    if (decoder) {
        (*decoder)->setOutputLongEdge(BundleFormat::fullLongEdge);
        // For 12.5 s the first try is at 6.25 s. Without a known duration both tries use
        // fallbackPosterSeconds, and success on the first still counts as primaryTimestamp. A NaN
        // or negative duration fails in posterTime and leaves the second try.
        const double firstTime = info.durationSeconds ? *info.durationSeconds / 2 : fallbackPosterSeconds;
        if (auto poster = frameAt(**decoder, firstTime)) {
            inspection.outcome = BundlePosterOutcome::primaryTimestamp;
            inspection.poster = std::move(poster);
            return inspection;
        }
        videoLog().debug("Poster rung 1 failed for " + name + "; retrying early.");
        if (auto poster = frameAt(**decoder, fallbackPosterSeconds)) {
            inspection.outcome = BundlePosterOutcome::fallbackTimestamp;
            inspection.poster = std::move(poster);
            return inspection;
        }
    }
    // Also reached when no decoder opened. The facts gathered above are returned all the same,
    // with outcome as BundleVideoInspection initialised it.
    videoLog().debug("No poster frame available for " + name + "; the item will be omitted.");
    return inspection;
}

namespace BundleVideoCodecs {

std::string videoCodecName(std::uint32_t code)
{
    // Five ProRes tags share one name, so the variant is not kept. A tag outside the table gives
    // "unknown".
    static const std::array<std::pair<std::uint32_t, const char*>, 10> table{{
        {fourCharCode("avc1"), "h264"},
        {fourCharCode("hvc1"), "hevc"},
        {fourCharCode("mp4v"), "mpeg4"},
        {fourCharCode("apcn"), "prores"},
        {fourCharCode("apch"), "prores"},
        {fourCharCode("apcs"), "prores"},
        {fourCharCode("apco"), "prores"},
        {fourCharCode("ap4h"), "prores"},
        {fourCharCode("av01"), "av1"},
        {fourCharCode("vp09"), "vp9"},
    }};
    return nameOf(table, code);
}

std::string audioCodecName(std::uint32_t code)
{
    // The trailing space in "aac " is part of the tag, since a code is made of four characters.
    static const std::array<std::pair<std::uint32_t, const char*>, 5> table{{
        {fourCharCode("aac "), "aac"},
        {fourCharCode(".mp3"), "mp3"},
        {fourCharCode("ac-3"), "ac3"},
        {fourCharCode("lpcm"), "pcm"},
        {fourCharCode("opus"), "opus"},
    }};
    return nameOf(table, code);
}

} // namespace BundleVideoCodecs

namespace BundleContainers {

// Judges by the file name alone, not the content: "CLIP.QT" gives "mov", "clip.m4v" gives "m4v",
// and a name without an extension gives "unknown".
std::string container(const std::filesystem::path& file)
{
    const std::string extension = lowercasedPathExtension(file);
    if (extension.empty())
        return "unknown";
    if (extension == "qt")
        return "mov";
    if (extension == "3gpp")
        return "3gp";
    return extension;
}

} // namespace BundleContainers

} // namespace engine
