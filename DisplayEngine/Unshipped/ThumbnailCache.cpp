/*
 * Turns image files into small pictures and remembers them by path, so a file asked for repeatedly
 * is decoded once while its picture stays cached. A request is answered from the cache, joins a
 * load already running for its path, or starts one. A load waits for a slot, decodes on the task
 * queue, and ends in finish(), which stores the result and answers the waiters. Each load carries
 * a generation number, which lets finish() tell a load set aside by clear() from a newer one for
 * the same path.
 */
#include "DisplayEngine/Unshipped/ThumbnailCache.h"

#include "Platform/Imaging/ImageDecoder.h"

#include <QCoreApplication>

#include <cmath>

namespace engine {

namespace {

// The longer side takes the full length: with side 200, a 4000 by 3000 picture gives 200 by 150,
// and 3000 by 4000 gives 150 by 200. The height must not be zero.
QSizeF fittedInSquare(QSizeF picture, double side)
{
    const double ratio = picture.width() / picture.height();
    return ratio > 1 ? QSizeF(side, side / ratio) : QSizeF(side * ratio, side);
}

// Counts four bytes per unit of fitted area, so 200 by 150 costs 120000 against the cache's limit.
std::int64_t costOf(const ThumbnailResult& result)
{
    return static_cast<std::int64_t>(result.size.width() * result.size.height() * 4);
}

} // namespace

std::optional<ThumbnailResult> processImageInBackground(const std::filesystem::path& file, double size)
{
    std::error_code error;
    // Written as !(size > 0) so that NaN is refused along with zero and negatives. Infinity has to
    // go too, as it has no int value for the cast below.
    if (!(size > 0) || !std::isfinite(size) || !std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const int longEdge = std::max(1, static_cast<int>(std::ceil(size)));
    auto decoded = platform::decodeImage(file, longEdge);
    if (!decoded || decoded->image.isNull())
        return std::nullopt;
    // The displayed (upright) size of the whole photo gives the shape; the decode the pixels.
    QSizeF shape = QSizeF(decoded->header.displayedSize);
    // An empty header size would make fittedInSquare divide by zero or return a useless shape, so
    // the decoded picture's own proportions stand in.
    if (shape.isEmpty())
        shape = QSizeF(decoded->image.size());
    return ThumbnailResult{decoded->image, fittedInSquare(shape, size)};
}

ThumbnailCache::ThumbnailCache(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_decodes(decodes)
{
}

ThumbnailCache::~ThumbnailCache() = default;

void ThumbnailCache::thumbnail(const std::filesystem::path& file, double size, QObject* receiver, Completion completion)
{
    const std::string key = file.string();
    // A hit runs the completion inside this call, so the caller must be ready for the answer
    // before thumbnail() returns.
    if (auto cached = m_cache.get(key)) {
        completion(std::move(cached));
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->receiver = receiver;
    waiter->completion = std::move(completion);
    const auto loading = m_loads.find(key);
    if (loading != m_loads.end()) {
        // A joiner gives up after the time limit, though it still hears only once the load ends.
        waiter->joined = true;
        // The waiter owns its timer, so a strong pointer in the timer's callback would form a
        // cycle and keep both alive.
        std::weak_ptr<Waiter> weak = waiter;
        waiter->timeLimit = m_scheduler.schedule(
            platform::Seconds(joinTimeLimit), platform::Repeat::once, [weak] {
                if (auto alive = weak.lock())
                    alive->timedOut = true;
            });
        loading->second.waiters.push_back(std::move(waiter));
        return;
    }
    // The entry exists before the load starts, so startLoad() can stamp it and later requests for
    // this path find it and join.
    m_loads[key].waiters.push_back(std::move(waiter));
    startLoad(key, file, size);
}

void ThumbnailCache::startLoad(const std::string& key, const std::filesystem::path& file, double size)
{
    // Example: load 1 is running when clear() moves its waiters to m_orphans[1], then a new
    // request starts load 2 for the same path. When load 1 ends, the numbers differ, so it answers
    // the orphans and leaves load 2 alone.
    const std::uint64_t generation = ++m_generation;
    m_loads[key].generation = generation;
    QPointer<ThumbnailCache> self(this);
    std::shared_ptr<LoadManager> limiter = m_loadManager;
    // Copied, so a later setDecoder() affects only loads started after it.
    const Decoder decoder = m_decoder;
    platform::ThreadTaskQueue* decodes = &m_decodes;
    limiter->requestSlot([self, limiter, decoder, decodes, key, file, size, generation](LoadManager::SlotOutcome outcome) {
        if (outcome == LoadManager::SlotOutcome::cancelled) {
            // Queued on the application object, so finish() runs later from the event loop and not
            // inside the cancelling call. The cache may be gone by then, hence the check of self.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, key, generation] {
                    if (self)
                        self->finish(key, generation, std::nullopt);
                },
                Qt::QueuedConnection);
            return;
        }
        decodes->run(
            self.data(),
            [limiter, decoder, file, size] {
                auto result = decoder(file, size);
                // Given back as soon as decoding ends, so the next load need not wait for this
                // result to be delivered.
                limiter->releaseSlot();
                return result;
            },
            [self, key, generation](std::optional<ThumbnailResult> result) {
                self->finish(key, generation, std::move(result));
            });
    });
}

void ThumbnailCache::finish(const std::string& key, std::uint64_t generation, std::optional<ThumbnailResult> result)
{
    // A load that finishes after clear() still stores its thumbnail, as its requester awaits it.
    if (result)
        store(key, *result);
    std::vector<std::shared_ptr<Waiter>> waiters;
    const auto load = m_loads.find(key);
    if (load != m_loads.end() && load->second.generation == generation) {
        // The waiters are taken out and the entry erased before any completion runs, because a
        // completion may ask for a thumbnail again and change these maps.
        waiters = std::move(load->second.waiters);
        m_loads.erase(load);
    } else {
        waiters = std::move(m_orphans[generation]);
        m_orphans.erase(generation);
    }
    for (const auto& waiter : waiters) {
        // The receiver was destroyed while waiting, so its completion must not be called.
        if (!waiter->receiver)
            continue;
        if (waiter->timedOut)
            waiter->completion(std::nullopt);
        else
            waiter->completion(result);
    }
}

void ThumbnailCache::store(const std::string& key, const ThumbnailResult& result)
{
    m_cache.insert(key, result, costOf(result));
}

void ThumbnailCache::prefetch(const std::vector<std::filesystem::path>& files, double size)
{
    for (const auto& file : files) {
        // A path listed twice is skipped the second time, since the first call has already
        // registered its load.
        if (isCached(file) || isLoading(file))
            continue;
        thumbnail(file, size, this, [](std::optional<ThumbnailResult>) {});
    }
}

// Waiters are parked under their generation before the load manager is reset, so a load that ends
// afterwards finds them there. Generations only count up, so entries from several clears do not
// collide.
void ThumbnailCache::clear()
{
    // Requests already waiting keep their load: they are moved aside, not dropped.
    for (auto& [key, load] : m_loads)
        m_orphans[load.generation] = std::move(load.waiters);
    m_loads.clear();
    m_cache.removeAll();
    m_loadManager->reset();
}

} // namespace engine
