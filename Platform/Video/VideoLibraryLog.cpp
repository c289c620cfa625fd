#include "Platform/Video/VideoLibraryLog.h"

#include "Platform/Log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
namespace {

// Verbose, debug and trace messages are for FFmpeg's own developers.
std::optional<LogLevel> levelOf(int level)
{
    if (level <= AV_LOG_ERROR)
        return LogLevel::error;
    if (level <= AV_LOG_WARNING)
        return LogLevel::warning;
    if (level <= AV_LOG_INFO)
        return LogLevel::info;
    return std::nullopt;
}

// A longer line is cut rather than kept growing: FFmpeg ends its lines, but a message might not.
constexpr std::size_t longestLine = 4096;

// FFmpeg calls this from any of its threads, sometimes with a line in several pieces: each
// thread joins its own pieces until the line ends.
void forward(void* component, int level, const char* format, va_list arguments)
{
    level &= 0xff;  // the upper bits may carry a colour
    const auto mapped = levelOf(level);
    if (!mapped)
        return;
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    const int length = av_log_format_line2(component, level, format, arguments, piece, sizeof piece, &printPrefix);
    if (length < 0)
        return;
    pending.append(piece, std::min(std::size_t(length), sizeof piece - 1));
    const bool ended = !pending.empty() && pending.back() == '\n';
    if (!ended && pending.size() < longestLine)
        return;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r' || pending.back() == ' '))
        pending.pop_back();
    if (!pending.empty()) {
        static const Logger log("ffmpeg");
        log.write(*mapped, pending);
    }
    pending.clear();
    printPrefix = 1;
}

} // namespace

void sendVideoLibraryMessagesToLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_INFO);
        av_log_set_callback(forward);
    });
}

} // namespace platform
