#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { debug, info, warning, error };

// One logger per category; messages go to syslog (the journal) and to stderr when it is a
// terminal. Paths are logged as they are: they are not secrets here.
class Logger {
public:
    explicit Logger(std::string category);
    void debug(std::string_view message) const { write(LogLevel::debug, message); }
    void info(std::string_view message) const { write(LogLevel::info, message); }
    void warning(std::string_view message) const { write(LogLevel::warning, message); }
    void error(std::string_view message) const { write(LogLevel::error, message); }
    void write(LogLevel level, std::string_view message) const;
    const std::string& category() const { return m_category; }

    // Tests capture messages instead of writing them; an empty function restores the default.
    using Sink = std::function<void(LogLevel, const std::string& category, const std::string& message)>;
    static void setSink(Sink sink);

private:
    std::string m_category;
};

} // namespace platform
