#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/MediaViews/LRUFrameCache.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameStore.h"
#include "DisplayEngine/MediaViews/VideoPreviewTiming.h"

#include "Platform/NotificationCenter.h"
#include "Platform/Tasks.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

namespace engine {

class UndecodableMedia;

// The poster of a video item: a frame from inside the video at a stored or random moment,
// else the first frame that decodes at all, else a drawn placeholder, so a caller always
// gets a picture. Posters are kept in a small cache keyed by the item's id. Main thread;
// decoding runs off it.
class VideoPreviewFrameExtractor final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* rerolledNotification = "Mistle.videoPreviewFrameRerolled";
    using Completion = std::function<void(const QImage& poster)>;

    // The moments are kept in `store`, a video that gives no frame is noted in `undecodable`, the
    // frames are decoded on `decodes` and a new moment is announced on `notifications`; all
    // outlive the extractor. A new moment is drawn from `random`.
    VideoPreviewFrameExtractor(VideoPreviewFrameStore& store, UndecodableMedia& undecodable,
                               platform::ThreadTaskQueue& decodes, platform::NotificationCenter& notifications,
                               UniformRandom random, QObject* parent = nullptr);

    // The completion runs on the main thread while the receiver lives: at once for a cached
    // poster, later otherwise. The poster is cached even when the receiver has gone.
    void previewFrame(const ImageItem& item, int targetSize, QObject* receiver, Completion completion);
    // Chooses and stores a new moment for the item's file, makes its poster again and
    // announces it with the rerolled notification.
    void reroll(const ImageItem& item, int targetSize, QObject* receiver, Completion completion);
    void clearCache() { m_cache.removeAll(); }

    LRUFrameCache& cache() { return m_cache; }

    static std::string cacheKey(const ImageItem& item);
    // Runs on any thread: the frame at the time (or the lenient fallback), nothing when the
    // video gives no frame at all.
    static std::optional<QImage> extract(const ImageItem& item, double seconds, int targetSize);
    static QImage placeholder(const ImageItem& item, int targetSize);

private:
    enum class Timing { storedOrRandom, freshRandom };
    void produce(const ImageItem& item, int targetSize, Timing timing, QObject* receiver, Completion completion);

    VideoPreviewFrameStore& m_store;
    UndecodableMedia& m_undecodable;
    platform::ThreadTaskQueue& m_decodes;
    platform::NotificationCenter& m_notifications;
    LRUFrameCache m_cache;
    UniformRandom m_random;
};

} // namespace engine
