/*
 * Checks the application's log: how an entry is laid out, which clock dates it, where the file is
 * made, and that threads can write at the same time. Each test sets up a storage fixture first,
 * writes through the log's static functions and reads the file back as text.
 */
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string_view>
#include <thread>

using namespace orvella;

namespace {

// The line break that ends the last entry adds no empty element, so the number of elements equals
// the number of entries.
std::vector<std::string> lines(const std::filesystem::path& file)
{
    std::vector<std::string> result;
    std::istringstream stream(testing_support::readFile(file));
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// A whole entry of one of the writers below: "2024-05-01T09:30:00Z ", the writer's digit, a colon
// and 3000 letters p.
bool isWholeWriterEntry(std::string_view line)
{
    // In this pattern a 'd' stands for any digit and every other character for itself.
    constexpr std::string_view time = "dddd-dd-ddTdd:dd:ddZ ";
    // The stamp has 21 characters, so a whole entry has 21 + 2 + 3000 = 3023. Checking this first
    // also keeps every index below within the line.
    if (line.size() != time.size() + 2 + 3000)
        return false;
    for (std::size_t index = 0; index < time.size(); ++index) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold.
        const bool fits = time[index] == 'd' ? std::isdigit(static_cast<unsigned char>(line[index])) != 0
                                             : line[index] == time[index];
        if (!fits)
            return false;
    }
    const std::string_view message = line.substr(time.size());
    return message[0] >= '0' && message[0] <= '7' && message[1] == ':' &&
           message.find_first_not_of('p', 2) == std::string_view::npos;
}

TEST(AppLogTest, FirstEntryCreatesTheFolderAndEntriesFollowInOrder)
{
    model_testing::StorageFixture storage;
    testing_support::FakeTime time;
    // The extra 900 milliseconds show that the time is cut to whole seconds: rounding would give
    // 09:30:01.
    time.clock().set(platform::TimePoint{} + std::chrono::seconds(1714555800) + std::chrono::milliseconds(900));
    ASSERT_FALSE(std::filesystem::exists(storage.storageFolder()));
    AppLog::write("first");
    AppLog::write("");
    const auto file = storage.storageFolder() / "shell.log";
    EXPECT_EQ(testing_support::readFile(file), "2024-05-01T09:30:00Z first\n2024-05-01T09:30:00Z \n");
}

// The start-up names the scheduler: the process's own clock, set elsewhere, dates nothing.
TEST(AppLogTest, EntriesAreDatedByTheClockOfTheSchedulerItWasGiven)
{
    model_testing::StorageFixture storage;
    testing_support::FakeTime processTime;
    processTime.clock().set(platform::TimePoint{} + std::chrono::seconds(1714555800));
    const auto given = std::make_shared<platform::FakeScheduler>();
    // The two clocks lie months apart, so the date in the file tells which one was asked.
    given->fakeClock().set(platform::TimePoint{} + std::chrono::seconds(1700000000));
    const auto file = storage.root() / "elsewhere" / AppLog::fileName;
    AppLog::keepIn(file, given);
    AppLog::write("given");
    EXPECT_EQ(testing_support::readFile(file), "2023-11-14T22:13:20Z given\n");
    EXPECT_FALSE(std::filesystem::exists(storage.storageFolder() / AppLog::fileName));
}

TEST(AppLogTest, OnlyAppendsAndConcurrentWritersNeverInterleave)
{
    model_testing::StorageFixture storage;
    // Eight writers with 50 entries each make the 400 lines expected below. Long entries make a
    // torn or mixed write likely to show.
    const auto file = storage.storageFolder() / "shell.log";
    // Every writer starts while the file is missing: none may replace another's entries.
    const std::string payload(3000, 'p');
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 8; ++writer)
        writers.emplace_back([&, writer] {
            for (int entry = 0; entry < 50; ++entry)
                AppLog::write(std::to_string(writer) + ":" + payload);
        });
    // All writers must be done before the file is read, and before the payload they refer to goes
    // away.
    for (auto& thread : writers)
        thread.join();
    const auto all = lines(file);
    ASSERT_EQ(all.size(), 400u);
    for (std::size_t index = 0; index < all.size(); ++index)
        ASSERT_TRUE(isWholeWriterEntry(all[index])) << "line " << index;
}

} // namespace
