#include "Platform/MemoryPages.h"

#include "Platform/Tasks.h"

#include <QObject>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

std::size_t residentPages(void* start, std::size_t length)
{
    std::vector<unsigned char> resident((length + pageSize() - 1) / pageSize());
    if (::mincore(start, length, resident.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (const unsigned char flags : resident)
        count += flags & 1;
    return count;
}

} // namespace

// Fresh memory, private as a picture's or shared with the X server as a window's, is present once
// the worker is done, with what was written in it before kept, and the owner is told.
TEST(MemoryPages, FreshMemoryIsPresentWhenDoneAndKeepsItsBytes)
{
    const std::size_t length = 2048 * pageSize(); // several slices
    for (const int sharing : {MAP_PRIVATE | MAP_ANONYMOUS, MAP_SHARED | MAP_ANONYMOUS}) {
        SCOPED_TRACE(sharing);
        void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, sharing, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        auto* bytes = static_cast<unsigned char*>(memory);
        std::memset(bytes + 7 * pageSize(), 0x5a, 100);
        ASSERT_LT(residentPages(memory, length), length / pageSize() / 2);

        QObject owner;
        int told = 0;
        const auto lane = platform::MemoryPages::makeLane();
        {
            // From the middle of a page, as a picture's rows need not start on one.
            const platform::MemoryPages pages(*lane, bytes + 10, length - 10, &owner, [&] { ++told; });
            lane->waitForIdle();
            EXPECT_EQ(told, 1);
        }
        EXPECT_EQ(residentPages(memory, length), length / pageSize());
        EXPECT_EQ(bytes[7 * pageSize()], 0x5a);
        EXPECT_EQ(bytes[7 * pageSize() + 99], 0x5a);
        EXPECT_EQ(bytes[8 * pageSize()], 0);
        ::munmap(memory, length);
    }
}

// Once its owner lets go, the worker never touches that memory again, even where new memory now
// lies at the same address (a window's picture replaced by one of another size), and the owner
// is not told.
TEST(MemoryPages, MemoryLetGoIsNeverTouchedAgainNorTheMemoryMappedInItsPlace)
{
    const std::size_t length = 64 << 20;
    for (const bool ownerGone : {false, true}) {
        SCOPED_TRACE(ownerGone ? "its context gone too" : "its context still there");
        void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        std::optional<QObject> owner(std::in_place);
        int told = 0;
        const auto lane = platform::MemoryPages::makeLane();
        // Let go at once: before the worker began or as it began.
        std::optional<platform::MemoryPages> pages(std::in_place, *lane, memory, length, &*owner, [&] { ++told; });
        pages.reset();
        if (ownerGone)
            owner.reset();
        ::munmap(memory, length);
        void* replaced = ::mmap(memory, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        ASSERT_EQ(replaced, memory);
        lane->waitForIdle();
        EXPECT_EQ(told, 0);
        EXPECT_EQ(residentPages(replaced, length), 0u);
        ::munmap(replaced, length);
    }
}

TEST(MemoryPages, MemoryNoLongerMappedIsLeftAlone)
{
    void* memory = ::mmap(nullptr, 16 * pageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    ::munmap(memory, 16 * pageSize());
    EXPECT_FALSE(platform::MemoryPages::makePresent(memory, 16 * pageSize()));
    EXPECT_FALSE(platform::MemoryPages::makePresent(nullptr, pageSize()));
}
