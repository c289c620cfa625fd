#pragma once

#include "DisplayEngine/MediaViews/BoundedCache.h"

#include <QImage>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Finished video posters in memory, keyed by the item's id text; callable from any thread.
class LRUFrameCache {
public:
    static constexpr std::size_t defaultCapacity = 50;
    // Fifty 1024-pixel squares fit; a flood of oversized frames does not.
    static constexpr std::int64_t defaultMaximumBytes = 256LL * 1024 * 1024;

    explicit LRUFrameCache(std::size_t capacity = defaultCapacity, std::int64_t maximumBytes = defaultMaximumBytes);

    std::optional<QImage> get(const std::string& key);
    void insert(const QImage& image, const std::string& key);
    void remove(const std::string& key);
    void removeAll();

    std::vector<std::string> keysMostRecentFirst() const;
    std::int64_t totalBytes() const;

private:
    mutable std::mutex m_lock;
    BoundedCache<std::string, QImage> m_storage;
};

} // namespace engine
