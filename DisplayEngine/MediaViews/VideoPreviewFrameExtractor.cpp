/*
 * Turns a video item into a poster image and remembers it. A request is answered from the cache or
 * goes to produce(), which decodes on the task queue and then, in a second step on the main
 * thread, updates the store and the cache, announces a reroll and calls the requester. The
 * decoding step works on copies and leaves the extractor's members alone, so these need no lock
 * here.
 */
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"

#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/MediaViews/VideoPosterPlaceholder.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Video/VideoDecoder.h"

#include <QPointer>

namespace engine {

namespace {

// The generator may take a nearby frame that decodes quickly instead of an exact moment.
constexpr double timeTolerance = 0.5;

} // namespace

VideoPreviewFrameExtractor::VideoPreviewFrameExtractor(VideoPreviewFrameStore& store, UndecodableMedia& undecodable,
                                                       platform::ThreadTaskQueue& decodes,
                                                       platform::NotificationCenter& notifications, UniformRandom random,
                                                       QObject* parent)
    : QObject(parent), m_store(store), m_undecodable(undecodable), m_decodes(decodes), m_notifications(notifications),
      m_random(std::move(random))
{
}

std::string VideoPreviewFrameExtractor::cacheKey(const ImageItem& item)
{
    // The rerolled notification carries the id in this same form, so a listener can compare it
    // with a cache key.
    return item.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

void VideoPreviewFrameExtractor::previewFrame(const ImageItem& item, int targetSize, QObject* receiver,
                                              Completion completion)
{
    // The key holds no size: a cached poster is returned whatever targetSize is asked for now.
    if (const auto cached = m_cache.get(cacheKey(item))) {
        completion(*cached);
        return;
    }
    produce(item, targetSize, Timing::storedOrRandom, receiver, std::move(completion));
}

void VideoPreviewFrameExtractor::reroll(const ImageItem& item, int targetSize, QObject* receiver, Completion completion)
{
    produce(item, targetSize, Timing::freshRandom, receiver, std::move(completion));
}

void VideoPreviewFrameExtractor::produce(const ImageItem& item, int targetSize, Timing timing, QObject* receiver,
                                         Completion completion)
{
    // Looked up before the work is queued, so the worker needs no access to the store. A reroll
    // passes over the stored moment, or it would get the old one again.
    const std::optional<double> stored = timing == Timing::storedOrRandom ? m_store.lookup(item.url) : std::nullopt;
    // The receiver may be destroyed while the frame is decoding; the guard then reads null and the
    // completion is skipped.
    QPointer<QObject> requester(receiver);
    struct Outcome {
        double seconds = 0;
        std::optional<QImage> frame;
    };
    m_decodes.run(
        this,
        [item, targetSize, stored, random = m_random] {
            Outcome outcome;
            if (stored) {
                outcome.seconds = *stored;
            } else {
                // The duration is needed only to draw a random moment, so a stored time saves
                // inspecting the file.
                const auto info = platform::inspectVideo(item.url);
                outcome.seconds = defaultPreviewTime(info ? info->durationSeconds : std::nullopt, random);
            }
            outcome.frame = extract(item, outcome.seconds, targetSize);
            return outcome;
        },
        [this, item, targetSize, timing, requester, completion](Outcome outcome) {
            const std::string key = cacheKey(item);
            if (timing == Timing::freshRandom) {
                // Only a reroll writes its moment to the store; the random moment of a first
                // request lives on just as the cached poster.
                m_store.set(outcome.seconds, item.url);
                m_cache.remove(key);
            }
            // A video that gives no frame at all leaves a kiosk host's runs; others show a placeholder.
            if (!outcome.frame)
                m_undecodable.noteFailure(item.url);
            const QImage poster = outcome.frame ? *outcome.frame : placeholder(item, targetSize);
            // Cached before the notification goes out, so a listener that asks for the poster in
            // response can find the new one.
            m_cache.insert(poster, key);
            if (timing == Timing::freshRandom) {
                m_notifications.post(
                    rerolledNotification, {{"itemID", item.id.toString(QUuid::WithoutBraces).toUpper().toStdString()}});
            }
            if (requester)
                completion(poster);
        });
}

std::optional<QImage> VideoPreviewFrameExtractor::extract(const ImageItem& item, double seconds, int targetSize)
{
    // The third tier's containers rarely seek well: only the lenient first-frame attempt.
    if (item.videoTier != VideoTier::tier3) {
        // No frame and a null image are treated alike: both fall through to the first-frame
        // attempt.
        if (auto frame = platform::videoFrameNear(item.url, seconds, targetSize, timeTolerance); frame && !frame->image.isNull())
            return frame->image;
    }
    if (auto frame = platform::firstDecodableVideoFrame(item.url, targetSize); frame && !frame->image.isNull())
        return frame->image;
    return std::nullopt;
}

QImage VideoPreviewFrameExtractor::placeholder(const ImageItem& item, int targetSize)
{
    return drawVideoPosterPlaceholder(QString::fromStdString(item.displayName()), targetSize);
}

} // namespace engine
