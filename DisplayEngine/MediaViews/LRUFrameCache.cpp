/*
 * Puts one mutex around a bounded cache of decoded images, so a lookup, an insertion or a listing
 * runs whole before another thread gets in.
 */
#include "DisplayEngine/MediaViews/LRUFrameCache.h"

namespace engine {

LRUFrameCache::LRUFrameCache(std::size_t capacity, std::int64_t maximumBytes)
    : m_storage(capacity, maximumBytes)
{
}

std::optional<QImage> LRUFrameCache::get(const std::string& key)
{
    std::lock_guard guard(m_lock);
    return m_storage.get(key);
}

void LRUFrameCache::insert(const QImage& image, const std::string& key)
{
    std::lock_guard guard(m_lock);
    // The cost is the size of the decoded pixels: a 1024 by 1024 image at four bytes a pixel
    // counts as 4 MiB against the byte limit.
    m_storage.insert(key, image, static_cast<std::int64_t>(image.sizeInBytes()));
}

void LRUFrameCache::remove(const std::string& key)
{
    std::lock_guard guard(m_lock);
    m_storage.remove(key);
}

void LRUFrameCache::removeAll()
{
    std::lock_guard guard(m_lock);
    m_storage.removeAll();
}

std::vector<std::string> LRUFrameCache::keysMostRecentFirst() const
{
    std::lock_guard guard(m_lock);
    return m_storage.keysMostRecentFirst();
}

std::int64_t LRUFrameCache::totalBytes() const
{
    std::lock_guard guard(m_lock);
    return m_storage.totalCost();
}

} // namespace engine
