#include "Platform/Imaging/PictureMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace platform {
namespace {

constexpr std::size_t largePage = std::size_t(2) << 20;
// Below this a picture is left to malloc: a few pages, and its memory is reused anyway.
constexpr std::size_t smallestMapped = largePage;
// What memory let go is kept for the next pictures: two 4K screens' worth, or a few more smaller.
constexpr std::size_t keptAtMost = std::size_t(64) << 20;

struct Mapping {
    void* start;
    std::size_t length;
};

class KeptMappings {
public:
    // A kept mapping that fits `length` without wasting more than a quarter of it, if any.
    Mapping take(std::size_t length)
    {
        const std::scoped_lock lock(m_mutex);
        auto best = m_kept.end();
        for (auto at = m_kept.begin(); at != m_kept.end(); ++at)
            if (at->length >= length && at->length - length <= length / 4 && (best == m_kept.end() || at->length < best->length))
                best = at;
        if (best == m_kept.end())
            return {nullptr, 0};
        const Mapping found = *best;
        m_keptBytes -= found.length;
        m_kept.erase(best);
        return found;
    }

    // Kept when there is room, the oldest going first; unmapped otherwise.
    void give(Mapping mapping)
    {
        std::vector<Mapping> dropped;
        {
            const std::scoped_lock lock(m_mutex);
            if (mapping.length <= keptAtMost) {
                m_kept.push_back(mapping);
                m_keptBytes += mapping.length;
                mapping = {nullptr, 0};
                while (m_keptBytes > keptAtMost) {
                    dropped.push_back(m_kept.front());
                    m_keptBytes -= m_kept.front().length;
                    m_kept.erase(m_kept.begin());
                }
            }
        }
        if (mapping.start)
            dropped.push_back(mapping);
        for (const Mapping& gone : dropped)
            ::munmap(gone.start, gone.length);
    }

private:
    std::mutex m_mutex;
    std::vector<Mapping> m_kept;
    std::size_t m_keptBytes = 0;
};

KeptMappings& keptMappings()
{
    // Never destroyed: a picture may be let go by a thread still running at exit.
    static auto* kept = new KeptMappings;
    return *kept;
}

// Starts on a 2 MiB boundary, so the kernel can back it with large pages from the first byte.
Mapping mapAligned(std::size_t length)
{
    void* mapped = ::mmap(nullptr, length + largePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {nullptr, 0};
    const auto from = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (from + largePage - 1) & ~(largePage - 1);
    if (start > from)
        ::munmap(mapped, start - from);
    const std::size_t after = largePage - (start - from);
    if (after > 0)
        ::munmap(reinterpret_cast<void*>(start + length), after);
    // Refused where large pages are off; the pages are then 4 KiB, as malloc's would be.
    ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return {reinterpret_cast<void*>(start), length};
}

void letGo(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    keptMappings().give(*mapping);
    delete mapping;
}

} // namespace

QImage uninitializedPicture(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    const auto bitsPerPixel = std::size_t(QImage::toPixelFormat(format).bitsPerPixel());
    // Rows on 32-bit boundaries, as QImage lays out its own.
    const std::size_t bytesPerLine = (std::size_t(size.width()) * bitsPerPixel + 31) / 32 * 4;
    const std::size_t bytes = bytesPerLine * std::size_t(size.height());
    if (bytes < smallestMapped || bytesPerLine > std::size_t(INT32_MAX))
        return QImage(size, format);
    // Whole large pages, the last too: its tail in 4 KiB pages took a fault each, a hundred and
    // more for a picture the size of a screen, for less than a large page of memory saved.
    const std::size_t length = (bytes + largePage - 1) / largePage * largePage;
    Mapping mapping = keptMappings().take(length);
    if (!mapping.start)
        mapping = mapAligned(length);
    if (!mapping.start)
        return {};
    auto* owned = new Mapping(mapping);
    QImage image(static_cast<uchar*>(mapping.start), size.width(), size.height(), qsizetype(bytesPerLine), format, letGo,
                 owned);
    if (image.isNull())
        letGo(owned);
    return image;
}

} // namespace platform
