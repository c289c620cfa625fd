#include "Orvella/Model/AppLog.h"

#include "Platform/IsoDate.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "Platform/Clock.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace orvella::AppLog {

void write(std::string_view message)
{
    std::string line = platform::IsoDate::format(platform::Clock::current().now());
    line += ' ';
    line += message;
    line += '\n';

    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const auto file = engine::EngineStorage::applicationSupportURL({fileName});
    // O_APPEND: every write lands at the end, never over earlier entries.
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return;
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
