/*
 * Hands each message to a process-wide sink or, while none is set, to syslog and, on a terminal,
 * also to stderr.
 */
#include "Platform/Log.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace platform {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Logger::Sink& sink()
{
    // Never destroyed: any thread may log until the process ends.
    static auto* value = new Logger::Sink;
    return *value;
}

int priority(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return LOG_DEBUG;
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::warning:
        return LOG_WARNING;
    case LogLevel::error:
        return LOG_ERR;
    }
    return LOG_INFO;
}
} // namespace

Logger::Logger(std::string category) : m_category(std::move(category)) {}

void Logger::write(LogLevel level, std::string_view message) const
{
    const std::string text(message);
    {
        // Held while the sink runs, so sinks are called one at a time and setSink waits for a
        // running one; a sink that logs would lock this mutex again, which std::mutex forbids.
        std::lock_guard lock(sinkMutex());
        if (sink()) {
            sink()(level, m_category, text);
            return;
        }
    }
    ::syslog(priority(level), "[%s] %s", m_category.c_str(), text.c_str());
    // Tested once, at the first message to get here; a later redirection goes unnoticed.
    static const bool toTerminal = ::isatty(STDERR_FILENO) == 1;
    if (toTerminal)
        std::fprintf(stderr, "[%s] %s\n", m_category.c_str(), text.c_str());
}

void Logger::setSink(Sink newSink)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(newSink);
}

} // namespace platform
