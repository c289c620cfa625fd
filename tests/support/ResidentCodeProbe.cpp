// A library that the resident-code tests load from a file of their own and then cut short,
// as a stick pulled out cuts off every page not yet read. It has pages of each kind a library
// maps: code, read-only data, relocated read-only data and writable data.
#include <cstddef>

namespace {
int counter = 40;

int twice(int value) { return 2 * value; }
int thrice(int value) { return 3 * value; }

// Pointers the loader fills in, kept read-only after.
int (*const steps[])(int) = {twice, thrice};

// Larger than a few pages, so most of it is still unread when the file goes.
constexpr std::size_t bulkSize = 256 * 1024;
struct Bulk {
    unsigned char bytes[bulkSize];
};
constexpr Bulk makeBulk()
{
    Bulk bulk{};
    for (std::size_t index = 0; index < bulkSize; ++index)
        bulk.bytes[index] = static_cast<unsigned char>(index * 7 + 1);
    return bulk;
}
constexpr Bulk bulk = makeBulk();
} // namespace

extern "C" __attribute__((visibility("default"))) int residentProbeStep(int value)
{
    counter += 1;
    return steps[0](value) + steps[1](value) + counter;
}

extern "C" __attribute__((visibility("default"))) unsigned long residentProbeSum()
{
    unsigned long sum = 0;
    for (const unsigned char byte : bulk.bytes)
        sum += byte;
    return sum;
}
