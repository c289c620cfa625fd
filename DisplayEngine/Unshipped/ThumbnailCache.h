#pragma once

#include "DisplayEngine/Core/LoadManager.h"
#include "DisplayEngine/MediaViews/BoundedCache.h"

#include "Platform/Scheduler.h"
#include "Platform/Tasks.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A small upright picture of an image file and the size it is shown at, in points.
struct ThumbnailResult {
    QImage image;
    QSizeF size;
};

// Decodes a thumbnail fitting an s x s square, orientation applied, without ever holding the
// photo at full size. Runs on any thread; nothing when the file is missing or undecodable.
std::optional<ThumbnailResult> processImageInBackground(const std::filesystem::path& file, double size);

// Thumbnails of image files for grids and lists: decoded once per file, kept in a memory
// cache bounded by count and bytes, one decode per file at a time (later requests join it),
// at most four decodes at once. Main thread only.
class ThumbnailCache final : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t countLimit = 500;
    static constexpr std::int64_t costLimit = 209715200;
    // How long a request that joins another's load waits for it.
    static constexpr double joinTimeLimit = 5.0;

    using Completion = std::function<void(std::optional<ThumbnailResult>)>;
    using Decoder = std::function<std::optional<ThumbnailResult>(const std::filesystem::path&, double)>;

    // Decodes on `decodes` and times a joiner's wait on `scheduler`; both outlive the cache.
    ThumbnailCache(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // Completes on the main thread while the receiver lives: at once when cached. The size is
    // not part of the key: a file keeps the thumbnail made for the first size asked.
    void thumbnail(const std::filesystem::path& file, double size, QObject* receiver, Completion completion);
    // Starts loads for the files neither cached nor loading; returns at once.
    void prefetch(const std::vector<std::filesystem::path>& files, double size);
    // Forgets every thumbnail and every load; loads in flight still store what they make.
    void clear();

    bool isCached(const std::filesystem::path& file) const { return m_cache.contains(file.string()); }
    bool isLoading(const std::filesystem::path& file) const { return m_loads.count(file.string()) != 0; }
    std::int64_t cachedBytes() const { return m_cache.totalCost(); }
    std::size_t cachedCount() const { return m_cache.count(); }
    // Tests replace the decoding step.
    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }

private:
    struct Waiter {
        QPointer<QObject> receiver;
        Completion completion;
        bool joined = false;
        bool timedOut = false;
        std::unique_ptr<platform::Timer> timeLimit;
    };
    struct Load {
        std::uint64_t generation = 0;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };

    void startLoad(const std::string& key, const std::filesystem::path& file, double size);
    void finish(const std::string& key, std::uint64_t generation, std::optional<ThumbnailResult> result);
    void store(const std::string& key, const ThumbnailResult& result);

    platform::Scheduler& m_scheduler;
    platform::ThreadTaskQueue& m_decodes;
    BoundedCache<std::string, ThumbnailResult> m_cache{countLimit, costLimit};
    std::map<std::string, Load> m_loads;
    // Requests whose load was forgotten by clear(); they still hear when it ends.
    std::map<std::uint64_t, std::vector<std::shared_ptr<Waiter>>> m_orphans;
    std::uint64_t m_generation = 0;
    std::shared_ptr<LoadManager> m_loadManager = std::make_shared<LoadManager>();
    Decoder m_decoder = processImageInBackground;
};

} // namespace engine
