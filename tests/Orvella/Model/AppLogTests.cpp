#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

using namespace orvella;

namespace {

std::vector<std::string> lines(const std::filesystem::path& file)
{
    std::vector<std::string> result;
    std::istringstream stream(testing_support::readFile(file));
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

TEST(AppLogTest, FirstEntryCreatesTheFolderAndEntriesFollowInOrder)
{
    model_testing::StorageFixture storage;
    testing_support::FakeTime time;
    time.clock().set(platform::TimePoint{} + std::chrono::seconds(1714555800) + std::chrono::milliseconds(900));
    ASSERT_FALSE(std::filesystem::exists(storage.storageFolder()));
    AppLog::write("first");
    AppLog::write("");
    const auto file = storage.storageFolder() / "shell.log";
    EXPECT_EQ(testing_support::readFile(file), "2024-05-01T09:30:00Z first\n2024-05-01T09:30:00Z \n");
}

TEST(AppLogTest, OnlyAppendsAndConcurrentWritersNeverInterleave)
{
    model_testing::StorageFixture storage;
    const auto file = storage.storageFolder() / "shell.log";
    // Every writer starts while the file is missing: none may replace another's entries.
    const std::string payload(3000, 'p');
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 8; ++writer)
        writers.emplace_back([&, writer] {
            for (int entry = 0; entry < 50; ++entry)
                AppLog::write(std::to_string(writer) + ":" + payload);
        });
    for (auto& thread : writers)
        thread.join();
    const auto all = lines(file);
    ASSERT_EQ(all.size(), 400u);
    const std::regex entry("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ [0-7]:p{3000}");
    for (std::size_t index = 0; index < all.size(); ++index)
        ASSERT_TRUE(std::regex_match(all[index], entry)) << "line " << index;
}

} // namespace
