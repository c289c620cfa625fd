/*
 * Turns requests for collage pictures into shared jobs, one per file and box size, and hands the
 * results to the waiting tiles. `request` answers a cached still at once; otherwise `join` adds
 * the tile to a pending job or starts one on the video extractor, the host or the task queue, and
 * `finish` closes the job and calls its waiters. The job maps and the cache have no lock and
 * belong to the main thread; a worker reads a shared atomic flag and raises atomic counters
 * instead. Animations take a similar path through a map of their own, without the cache.
 */
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"

#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/MediaViews/AnimatedFrameDecoder.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "Platform/Imaging/ImageDataCompleteness.h"
#include "Platform/Imaging/ImageDecoder.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/mman.h>

namespace engine {

namespace {

// Asked of the extractor whatever the box is; `scaledToCover` brings the poster down to the tile
// afterwards.
constexpr int posterSize = 1024;
// The most one tile's animation may hold; longer or larger ones are decoded smaller.
constexpr std::int64_t animationBytes = std::int64_t(24) << 20;

std::int64_t bytesOf(const QImage& image) { return static_cast<std::int64_t>(image.sizeInBytes()); }

// The long edge that makes a picture of this size cover the box, never enlarged.
int longEdgeCovering(QSize size, QSize box)
{
    if (size.isEmpty())
        return 0;
    // The larger ratio covers both sides: 4000x3000 for a 400x400 box gives max(0.1, 0.133), so a
    // long edge of 534 and a short one of about 400. A box side of 0 gives a ratio of 0 and leaves
    // the choice to the other side.
    const double scale = std::min(1.0, std::max(double(box.width()) / size.width(), double(box.height()) / size.height()));
    // With both sides of the box 0 the scale is 0; the smallest edge is answered, since 0 stands
    // for an empty picture.
    if (!(scale > 0))
        return 1;
    // Rounded up, as rounding down could leave the picture a pixel short of the box.
    return std::max(1, static_cast<int>(std::ceil(std::max(size.width(), size.height()) * scale)));
}

// A tile's picture lives for as long as the tile shows it; kept in the heap among the decoder's
// short-lived buffers it would pin them apart, and the process would grow hour by hour. In pages
// of its own it goes back to the system when the last holder lets go.
QImage inOwnPages(const QImage& image)
{
    const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
    // A mapping of length 0 is refused by mmap, so an empty image goes back as it came.
    if (image.isNull() || bytes == 0)
        return image;
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without pages of its own the picture is still good, so the heap copy serves.
    if (pages == MAP_FAILED)
        return image;
    // The byte count takes in the padding at the end of the rows, so the image below must be given
    // the same bytesPerLine.
    std::memcpy(pages, image.constBits(), bytes);
    struct Mapping {
        void* pages;
        std::size_t bytes;
    };
    // QImage does not free memory it was handed; it calls this function once the last copy sharing
    // the pixels is gone. munmap needs the length as well as the address, hence the small struct.
    QImage owned(
        static_cast<uchar*>(pages), image.width(), image.height(), image.bytesPerLine(), image.format(),
        [](void* info) {
            const auto* mapping = static_cast<Mapping*>(info);
            ::munmap(mapping->pages, mapping->bytes);
            delete mapping;
        },
        new Mapping{pages, bytes});
    // An image made over raw memory starts without a colour space and with a ratio of 1, so both
    // are carried over by hand.
    owned.setColorSpace(image.colorSpace());
    owned.setDevicePixelRatio(image.devicePixelRatio());
    return owned;
}

QImage scaledToCover(const QImage& image, QSize box)
{
    if (image.isNull())
        return image;
    return platform::scaledToLongEdge(image, longEdgeCovering(image.size(), box));
}

} // namespace

// `m_tasks` refers into `m_ownTasks`, so the queue must stay declared, and thereby built, before
// the reference. A worker count below 1 is raised to 1.
CollageImageLoader::CollageImageLoader(VideoPreviewFrameExtractor& posters, int workers, std::size_t maximumCount,
                                       std::int64_t maximumBytes)
    : m_posters(posters)
    , m_ownTasks(std::make_unique<platform::ThreadTaskQueue>(std::max(1, workers), platform::TaskOrder::oldestFirst))
    , m_tasks(*m_ownTasks)
    , m_cache(maximumCount, maximumBytes)
{
}

// `m_ownTasks` stays null here, which tells the destructor that there is no queue of its own to
// wait for.
CollageImageLoader::CollageImageLoader(VideoPreviewFrameExtractor& posters, platform::TaskQueue& tasks)
    : m_posters(posters), m_tasks(tasks), m_cache(defaultCount, defaultBytes)
{
}

CollageImageLoader::~CollageImageLoader()
{
    // A still in the queue reads its flag before it opens the file, so lowering the flags first
    // spares the wait below the decodes that have not begun.
    for (auto& [key, job] : m_jobs)
        job.wanted->store(false);
    // The workers count into members that go before the queue does.
    if (m_ownTasks)
        m_ownTasks->waitForWorkers();
}

std::string CollageImageLoader::cacheKey(const ImageItem& item, QSize box)
{
    // For example "/a.jpg", a newline and "300x200": the same file at two sizes makes two entries
    // and two jobs.
    return item.url.string() + '\n' + std::to_string(box.width()) + 'x' + std::to_string(box.height());
}

std::optional<QImage> CollageImageLoader::cached(const ImageItem& item, QSize box)
{
    // `finish` is told not to cache these two kinds, so there is nothing to look up.
    if (item.mediaType == MediaType::video || item.hasCloudSource())
        return std::nullopt;
    return m_cache.get(cacheKey(item, box));
}

QImage CollageImageLoader::decodeForBox(const std::string& path, QSize box)
{
    const auto header = platform::readImageHeader(path);
    // A file cut short decodes with grey where its data is missing: no picture for a tile.
    if (!header || !platform::imageDataComplete(path))
        return {};
    // The size as displayed counts, because the box is compared with the upright picture. A photo
    // shown as 3000x4000 needs a long edge of 400 to cover 300x200; worked out from 4000x3000 it
    // would get about 300 and come out only 225 wide.
    auto decoded = platform::decodeImage(path, longEdgeCovering(header.value().displayedSize, box));
    if (!decoded)
        return {};
    return inOwnPages(decoded.value().image);
}

void CollageImageLoader::join(const std::string& key, QObject* receiver, Completion completion,
                              const std::function<void()>& start)
{
    auto found = m_jobs.find(key);
    if (found != m_jobs.end()) {
        found->second.waiters.push_back({receiver, std::move(completion)});
        // The job may have lost its last waiter and been marked unwanted; if the worker has not
        // reached it yet, raising the flag again saves the decode.
        found->second.wanted->store(true);
        return;
    }
    // The job must be in the map before `start` runs: the still's start reads the flag from it,
    // and a host that answers at once reaches `finish` inside the call. Calling the parameter
    // rather than `job.start` lets that `finish` erase the job while the function is still
    // running.
    Job& job = m_jobs[key];
    job.waiters.push_back({receiver, std::move(completion)});
    job.start = start;
    start();
}

void CollageImageLoader::request(const ImageItem& item, QSize box, QObject* receiver, Completion completion,
                                 Urgency urgency, std::shared_ptr<HostShell> host)
{
    const std::string key = cacheKey(item, box);
    if (item.mediaType == MediaType::video) {
        // The box is part of the key, so tiles of different sizes ask the extractor separately,
        // each scaling the poster for itself.
        join(key, receiver, std::move(completion), [this, item, key, box] {
            m_posters.previewFrame(
                item, posterSize, this, [this, key, box](const QImage& poster) { finish(key, scaledToCover(poster, box), false); });
        });
        return;
    }
    if (item.hasCloudSource()) {
        // Without a host, the inert one: it answers that it has no bytes.
        if (!host)
            host = std::make_shared<HostShell>();
        join(key, receiver, std::move(completion), [this, item, key, box, host] {
            // The host may hold this callback longer than the loader lives, so it carries a
            // guarded pointer instead of `this`.
            QPointer<CollageImageLoader> self(this);
            host->imageData(*item.cloudSource, [self, key, box](std::optional<std::string> bytes) {
                if (!self)
                    return;
                // Missing or unreadable bytes leave this null, and `finish` still runs, so the
                // waiters get an answer and the job does not stay open.
                QImage picture;
                if (bytes)
                    picture = scaledToCover(platform::normalizedImage(QImage::fromData(
                                                QByteArray::fromStdString(*bytes))),
                                            box);
                self->finish(key, picture, false);
            });
        });
        return;
    }
    // The completion runs before `request` returns, so the caller must be ready for it by then.
    if (auto hit = m_cache.get(key)) {
        completion(*hit);
        return;
    }
    join(key, receiver, std::move(completion), [this, item, key, box, urgency] {
        // The worker gets its own share of the flag: it must not touch `m_jobs`, and the flag has
        // to outlast the job's entry there.
        auto wanted = m_jobs[key].wanted;
        const std::string path = item.url.string();
        struct Decoded {
            QImage picture;
            bool dropped;
        };
        // Runs even when dropped, so that a key wanted again meanwhile is started afresh.
        m_tasks.run(
            this,
            [wanted, path, box, this] {
                // Read once, before the work. A cancel that comes later does not stop the decode,
                // and its picture still goes into the cache.
                if (!wanted->load()) {
                    ++m_decodesDropped;
                    return Decoded{QImage(), true};
                }
                ++m_decodesStarted;
                if (platform::isMainThread())
                    ++m_decodesOnCallerThread;
                return Decoded{decodeForBox(path, box), false};
            },
            [this, key](Decoded decoded) { finish(key, decoded.picture, !decoded.dropped, decoded.dropped); },
            urgency == Urgency::now ? platform::TaskPriority::interactive : platform::TaskPriority::background);
    });
}

void CollageImageLoader::finish(const std::string& key, const QImage& picture, bool cache, bool dropped)
{
    auto found = m_jobs.find(key);
    if (found == m_jobs.end())
        return;
    // Waiters whose receiver has been destroyed do not count as a reason to decode again.
    std::erase_if(found->second.waiters, [](const Waiter& waiter) { return !waiter.receiver; });
    // This happens when tile A cancels, the worker drops the job, and tile B joins the same key
    // before the dropped result arrives here.
    if (dropped && !found->second.waiters.empty()) {
        // Wanted again after it was dropped: decode it after all rather than answer a failure.
        found->second.wanted->store(true);
        found->second.start();
        return;
    }
    // Waiters are taken out and the job erased before the calls, because a completion may request
    // or cancel the same key and so change the map.
    std::vector<Waiter> waiters = std::move(found->second.waiters);
    m_jobs.erase(found);
    // Cached even when nobody waits any more, as the decode has been paid for. A null picture is
    // left out, so a later request tries the file again.
    if (cache && !picture.isNull())
        m_cache.insert(key, picture, bytesOf(picture));
    bool handed = false;
    for (Waiter& waiter : waiters) {
        // Checked again for each waiter, since an earlier completion may have destroyed a later
        // receiver.
        if (waiter.receiver) {
            waiter.completion(picture);
            handed = true;
        }
    }
    if (handed && !picture.isNull())
        emit pictureReady();
}

void CollageImageLoader::dropUnwanted(Job& job, QObject* receiver)
{
    std::erase_if(job.waiters, [&](const Waiter& waiter) { return !waiter.receiver || waiter.receiver == receiver; });
    // The entry itself stays until the worker's result reaches `finish`, so a new request for the
    // key still finds it and joins.
    if (job.waiters.empty())
        job.wanted->store(false);
}

void CollageImageLoader::cancel(QObject* receiver)
{
    // Covers the jobs of `request`; animation waiters are left alone and fall away when their
    // receiver is destroyed.
    for (auto& [key, job] : m_jobs)
        dropUnwanted(job, receiver);
}

void CollageImageLoader::cancel(QObject* receiver, const std::string& key)
{
    const auto found = m_jobs.find(key);
    if (found != m_jobs.end())
        dropUnwanted(found->second, receiver);
}

void CollageImageLoader::requestAnimation(const ImageItem& item, QSize box, QObject* receiver,
                                          AnimationCompletion completion)
{
    const std::string key = "animation\n" + cacheKey(item, box);
    auto& waiters = m_animationJobs[key];
    waiters.push_back({receiver, std::move(completion)});
    // The first waiter starts the work; later ones are answered by the same result. There is no
    // flag to drop it by, so once queued it is decoded.
    if (waiters.size() > 1)
        return;
    const std::filesystem::path path = item.url;
    m_tasks.run(this, [path, box, this] {
        ++m_decodesStarted;
        const FrameSizing fitInside = [box](QSize stored) {
            if (stored.isEmpty())
                return stored;
            // The smaller ratio fits inside: 480x270 in 240x240 gives min(0.5, 0.89), so 240x135.
            // With a box width of 0 the 1e9 gives way to the height ratio, here 427x240, and with
            // both sides 0 the stored size stays.
            double scale = 1;
            if (box.width() > 0)
                scale = double(box.width()) / stored.width();
            if (box.height() > 0)
                scale = std::min(box.width() > 0 ? scale : 1e9, double(box.height()) / stored.height());
            return QSize(std::max(1, qRound(stored.width() * scale)), std::max(1, qRound(stored.height() * scale)));
        };
        // Stays null when the file cannot be decoded or has no frames, and the waiters then
        // receive that null pointer.
        std::shared_ptr<CollageAnimationFrames> animation;
        if (auto decoded = decodeAnimationFrames(path, fitInside, animationBytes); decoded && !decoded->frames.empty()) {
            std::vector<double> delays;
            for (const FrameDelayProperties& properties : decoded->delayProperties)
                delays.push_back(frameDelay(properties));
            animation = std::make_shared<CollageAnimationFrames>();
            animation->frames = std::move(decoded->frames);
            animation->timeline = AnimationTimeline(std::move(delays));
            animation->storedSize = decoded->imageSize;
        }
        return std::shared_ptr<const CollageAnimationFrames>(std::move(animation));
    }, [this, key](std::shared_ptr<const CollageAnimationFrames> animation) {
        // Same order as in `finish`: take the waiters, erase the entry, then call, so that a
        // completion may ask for the key again. The waiters share one read-only set of frames.
        const auto found = m_animationJobs.find(key);
        if (found == m_animationJobs.end())
            return;
        std::vector<AnimationWaiter> ready = std::move(found->second);
        m_animationJobs.erase(found);
        for (AnimationWaiter& waiter : ready) {
            if (waiter.receiver)
                waiter.completion(animation);
        }
    });
}

void CollageImageLoader::aspectRatio(const ImageItem& item, QObject* receiver,
                                     std::function<void(std::optional<double>)> completion)
{
    if (item.hasCloudSource()) {
        // Answered before the call returns, while a local file answers later through the queue.
        completion(std::nullopt);
        return;
    }
    const std::string path = item.url.string();
    m_tasks.run(
        receiver,
        [path] {
            std::optional<double> ratio;
            const auto header = platform::readImageHeader(path);
            // An unreadable header or a height of 0 leaves the ratio empty rather than dividing by
            // zero.
            if (header && header.value().storedSize.height() > 0)
                ratio = double(header.value().storedSize.width()) / header.value().storedSize.height();
            return ratio;
        },
        std::move(completion));
}

void CollageImageLoader::run(QObject* receiver, std::function<void()> work, std::function<void()> then,
                             platform::TaskPriority priority)
{
    m_tasks.run(receiver, std::move(work), std::move(then), priority);
}

void CollageImageLoader::waitForIdle() { m_tasks.waitForIdle(); }

} // namespace engine
