#pragma once

#include <QUuid>

#include <atomic>
#include <cstdint>

namespace engine {

// Where new items' ids come from: each id it gives is unique among those it gave, and ids of
// two sources differ but for a chance of one in 2^58. The start-ups make one and hand it to
// what makes items; any thread may ask.
class ImageItemIds {
public:
    // Keyed from the system's entropy.
    ImageItemIds();
    // Keyed as given: two sources with one key give the same ids.
    explicit ImageItemIds(std::uint64_t key);
    ImageItemIds(const ImageItemIds&) = delete;
    ImageItemIds& operator=(const ImageItemIds&) = delete;

    // A version 4 id; costs one atomic add, no system call (a library scan makes tens of
    // thousands of items).
    QUuid next();

private:
    std::uint64_t m_key;
    std::atomic<std::uint64_t> m_count{0};
};

} // namespace engine
