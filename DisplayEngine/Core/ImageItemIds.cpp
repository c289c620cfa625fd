#include "DisplayEngine/Core/ImageItemIds.h"

#include <random>

namespace engine {
namespace {

// splitmix64's finaliser: a one-to-one map of 64 bits, so distinct counts give distinct ids
// while the ids still look drawn at random (code that orders by id sees no pattern of making).
std::uint64_t scramble(std::uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

std::uint64_t entropyKey()
{
    std::random_device device;
    return std::uint64_t(device()) << 32 | device();
}

} // namespace

ImageItemIds::ImageItemIds() : ImageItemIds(entropyKey()) {}

ImageItemIds::ImageItemIds(std::uint64_t key) : m_key(key) {}

QUuid ImageItemIds::next()
{
    const std::uint64_t count = m_count.fetch_add(1, std::memory_order_relaxed);
    // 64 bits one to one with the count, in the id's free bits: data1, data2, the low 12 bits
    // of data3 and the low 4 of data4[0]; the key's own 58 bits fill the rest.
    const std::uint64_t unique = scramble(count * 0x9E3779B97F4A7C15ull + m_key);
    const std::uint64_t keyed = scramble(m_key ^ 0xD1B54A32D192ED03ull);
    const auto keyByte = [&](int index) { return uchar(keyed >> (8 * index)); };
    return QUuid(uint(unique), ushort(unique >> 32), ushort((unique >> 48 & 0x0FFF) | 0x4000),
                 uchar(0x80 | (keyed >> 58 & 0x30) | (unique >> 60 & 0x0F)), keyByte(0), keyByte(1), keyByte(2),
                 keyByte(3), keyByte(4), keyByte(5), keyByte(6));
}

} // namespace engine
