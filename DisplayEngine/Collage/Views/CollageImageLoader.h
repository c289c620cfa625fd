#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/MediaViews/AnimationTimeline.h"
#include "DisplayEngine/MediaViews/BoundedCache.h"
#include "Platform/Tasks.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class HostShell;
class VideoPreviewFrameExtractor;

// The frames of an animated GIF or WebP that a tile plays, fitted inside the tile.
struct CollageAnimationFrames {
    std::vector<QImage> frames;
    AnimationTimeline timeline;
    QSize storedSize; // the first frame as stored in the file, its orientation not applied
};

// The pictures of every collage wall of the process. A still is decoded upright through the
// platform's imaging at the size a tile shows it (covering `box`; a side of 0 leaves that side
// free), never larger than the file, keyed by file and size, on a few workers of its own, once
// per key at a time, into one cache bounded by count and bytes. A decode that no tile wants any
// more is dropped before it starts. Results reach a receiver on the main thread while it lives;
// a null picture means the file could not be shown. Failures are not remembered. Main thread.
class CollageImageLoader final : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage& picture)>;

    // The walls hold what they show; the cache only spares a decode for a photo that comes back
    // soon (a step back, another wall), so it stays small and the process's memory stays flat.
    // A video's poster comes from `posters`, which outlives the loader.
    static constexpr std::size_t defaultCount = 240;
    static constexpr std::int64_t defaultBytes = std::int64_t(24) << 20;
    explicit CollageImageLoader(VideoPreviewFrameExtractor& posters, int workers = 2,
                                std::size_t maximumCount = defaultCount, std::int64_t maximumBytes = defaultBytes);
    // The same, its work on `tasks`, which outlives it (tests hold the work there).
    CollageImageLoader(VideoPreviewFrameExtractor& posters, platform::TaskQueue& tasks);
    ~CollageImageLoader() override;

    // The cached picture for the item at that size, without any file access.
    std::optional<QImage> cached(const ImageItem& item, QSize box);
    // Answers through `completion`, at once for a cached still. Videos give their poster and cloud
    // items the bytes `host` gives (none without a host); neither is cached here. A picture
    // wanted `ahead` (a tile not on screen yet) waits behind every still wanted now.
    enum class Urgency { now, ahead };
    void request(const ImageItem& item, QSize box, QObject* receiver, Completion completion,
                 Urgency urgency = Urgency::now, std::shared_ptr<HostShell> host = nullptr);
    // The receiver no longer wants what it asked for (everything, or one key); decodes nobody
    // else wants are dropped.
    void cancel(QObject* receiver);
    void cancel(QObject* receiver, const std::string& key);
    // The frames of an animated file fitted inside `box` (a side of 0 leaves that side free), on
    // the same workers, once per key at a time; none when the file gives no frame. Not cached:
    // the tile keeps them while it plays them.
    using AnimationCompletion = std::function<void(std::shared_ptr<const CollageAnimationFrames>)>;
    void requestAnimation(const ImageItem& item, QSize box, QObject* receiver, AnimationCompletion completion);
    // The stored width-to-height ratio of an animated file (its orientation not applied).
    void aspectRatio(const ImageItem& item, QObject* receiver, std::function<void(std::optional<double>)> completion);

    // Other work on a wall's pictures (a card drawn from its decoded photo), on the same workers
    // behind every picture wanted now unless wanted as soon (a playing picture's next frames);
    // `then` runs on the main thread afterwards while the receiver lives.
    void run(QObject* receiver, std::function<void()> work, std::function<void()> then,
             platform::TaskPriority priority = platform::TaskPriority::background);

    // Finishes every started decode and delivers its result (tests and benchmarks).
    void waitForIdle();
    std::size_t cachedCount() const { return m_cache.count(); }
    std::int64_t cachedBytes() const { return m_cache.totalCost(); }
    int decodesStarted() const { return m_decodesStarted.load(); }
    int decodesDropped() const { return m_decodesDropped.load(); }
    // Decodes that ran on the thread that asked for them (the painting thread): never any.
    int decodesOnCallerThread() const { return m_decodesOnCallerThread.load(); }

    static std::string cacheKey(const ImageItem& item, QSize box);
    // Runs on any thread: the upright picture covering the box, or a null image.
    static QImage decodeForBox(const std::string& path, QSize box);

signals:
    // A decoded picture was handed to a wall that still wants it.
    void pictureReady();

private:
    struct Waiter {
        QPointer<QObject> receiver;
        Completion completion;
    };
    struct Job {
        std::vector<Waiter> waiters;
        std::shared_ptr<std::atomic<bool>> wanted = std::make_shared<std::atomic<bool>>(true);
        std::function<void()> start;
    };

    void finish(const std::string& key, const QImage& picture, bool cache, bool dropped = false);
    void dropUnwanted(Job& job, QObject* receiver);
    void join(const std::string& key, QObject* receiver, Completion completion, const std::function<void()>& start);

    VideoPreviewFrameExtractor& m_posters;
    std::unique_ptr<platform::ThreadTaskQueue> m_ownTasks; // none where the work goes to a queue given
    platform::TaskQueue& m_tasks;
    BoundedCache<std::string, QImage> m_cache;
    std::map<std::string, Job> m_jobs;
    struct AnimationWaiter {
        QPointer<QObject> receiver;
        AnimationCompletion completion;
    };
    std::map<std::string, std::vector<AnimationWaiter>> m_animationJobs;
    std::atomic<int> m_decodesStarted{0};
    std::atomic<int> m_decodesDropped{0};
    std::atomic<int> m_decodesOnCallerThread{0};
};

} // namespace engine
