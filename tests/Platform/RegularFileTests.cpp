/*
 * Checks which paths RegularFile::open accepts and when the descriptor it yields is closed. Each
 * case in a table builds one kind of entry in a fresh folder, then asks open, the bounded and
 * prefix readers and the hasher about the same path and holds them to one expected outcome. An
 * empty error code stands for success throughout.
 */
#include "Platform/AtomicFile.h"
#include "Platform/Hashing.h"
#include "Platform/RegularFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testing_support::TempDir;

// Every reader of outside files opens through RegularFile, so each case is asked of it and of
// the readers built on it: they must all agree.
TEST(RegularFile, OpensRegularFilesAndLinksToThemAndRefusesEverythingElse)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::error_code expected;
    };
    // Seven bytes, the size asserted below; it is also longer than the 3-byte prefix read and
    // shorter than the bound of 100.
    const auto regular = [](const std::filesystem::path& at) { testing_support::writeFile(at, "seven b"); };
    const std::error_code refused = std::make_error_code(std::errc::invalid_argument);
    const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
    const std::vector<Case> cases = {
        {"regular file", regular, {}},
        {"link to a regular file",
         [&](const std::filesystem::path& at) {
             regular(at.parent_path() / "target");
             // A relative target is resolved from the folder that holds the link, so it names the
             // file just written beside it.
             std::filesystem::create_symlink("target", at);
         },
         {}},
        {"folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }, refused},
        {"link to a folder",
         [](const std::filesystem::path& at) {
             std::filesystem::create_directory(at.parent_path() / "target");
             std::filesystem::create_symlink("target", at);
         },
         refused},
        {"FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, refused},
        {"missing file", [](const std::filesystem::path&) {}, missing},
        {"dangling link", [](const std::filesystem::path& at) { std::filesystem::create_symlink("nowhere", at); },
         missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "file";
        c.make(path);

        std::error_code error;
        // For the FIFO no writer ever comes, so an open that waited for one would hang here
        // instead of giving the error.
        const auto file = RegularFile::open(path, error);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(file.isOpen(), !c.expected);
        if (file.isOpen()) {
            EXPECT_EQ(file.size(), 7u);
        }

        std::string text;
        EXPECT_EQ(readFileBounded(path, 100, text), c.expected);
        EXPECT_EQ(readFilePrefix(path, 3, text), c.expected);
        EXPECT_EQ(sha256File(path).has_value(), !c.expected);
    }
}

TEST(RegularFile, ClosesItsDescriptorOnceWhereverItWasMoved)
{
    TempDir dir;
    testing_support::writeFile(dir / "a", "a");
    std::error_code error;
    auto first = RegularFile::open(dir / "a", error);
    ASSERT_TRUE(first.isOpen());
    const int descriptor = first.descriptor();
    {
        RegularFile second = std::move(first);
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.descriptor(), descriptor);
        EXPECT_EQ(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
    // Nothing is opened between the end of the block and this call, so the number can't have been
    // reused and -1 means closed. The moved-from object is still alive here and must not close it
    // again.
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
}
