/*
 * Appends dated lines to one log file, shared by the whole process. The destination starts empty,
 * so entries written before keepIn has named a file and a scheduler are dropped; one mutex covers
 * both the destination and the writing.
 */
#include "Orvella/Model/AppLog.h"

#include "Platform/IsoDate.h"
#include "Platform/Scheduler.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace orvella::AppLog {

namespace {
struct Destination {
    std::mutex mutex;
    std::filesystem::path file;
    std::shared_ptr<const platform::Scheduler> scheduler;
};

Destination& destination()
{
    // Never destroyed: any thread may log until the process ends.
    static auto* value = new Destination;
    return *value;
}
} // namespace

void keepIn(std::filesystem::path file, std::shared_ptr<const platform::Scheduler> scheduler)
{
    Destination& kept = destination();
    std::lock_guard lock(kept.mutex);
    kept.file = std::move(file);
    kept.scheduler = std::move(scheduler);
}

void write(std::string_view message)
{
    Destination& kept = destination();
    std::lock_guard lock(kept.mutex);
    if (kept.file.empty() || !kept.scheduler)
        return;
    std::string line = platform::IsoDate::format(kept.scheduler->clock().now());
    line += ' ';
    line += message;
    line += '\n';

    // A failure here needs no handling of its own, since the open below then fails and the entry
    // is dropped.
    std::error_code ignored;
    std::filesystem::create_directories(kept.file.parent_path(), ignored);
    // O_APPEND: every write lands at the end, never over earlier entries.
    const int descriptor = ::open(kept.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return;
    // A write may take only part of the line: if 25 of 40 bytes go out, the next round sends the
    // other 15. An interrupted call is retried; another error abandons the rest.
    std::string_view rest(line);
    while (!rest.empty()) {
        const auto written = ::write(descriptor, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(descriptor);
}

} // namespace orvella::AppLog
