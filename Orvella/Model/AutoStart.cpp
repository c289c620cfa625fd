/*
 * Switches auto-start by writing or removing a desktop entry file, and reads the state back from
 * that file. Nothing is cached: each status call parses the file again and compares its Exec value
 * with the one this program would write. The service on top logs failures and answers with the
 * state it then finds.
 */
#include "Orvella/Model/AutoStart.h"

#include "Orvella/Model/AppLog.h"
#include "Platform/AtomicFile.h"
#include "Platform/StorageLocations.h"

#include <sstream>

namespace orvella {

namespace {
constexpr std::size_t maxEntryBytes = 1 << 20;
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

// The value escaping of a Desktop Entry string; "%" doubles since it starts a field code.
std::string escapedValue(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\r':
            result += "\\r";
            break;
        case '%':
            result += "%%";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Finds the first "key=value" line inside the main group; lines in other groups are passed over.
// The character after the key must be "=", so asking for "Exec" doesn't match "ExecOther=x". The
// value comes back as written, with its escapes still in place.
std::optional<std::string> entryValue(const std::string& contents, std::string_view key)
{
    std::istringstream lines(contents);
    bool inMainGroup = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.starts_with(key) && line.size() > key.size() && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}
} // namespace

XdgAutostartEntry::XdgAutostartEntry(std::string name, std::filesystem::path executable,
                                     const platform::StorageLocations& locations, std::string id)
    : m_name(std::move(name)), m_executable(std::move(executable)),
      m_folder(locations.base(platform::StorageDirectory::configuration) / "autostart"), m_id(std::move(id))
{
}

std::filesystem::path XdgAutostartEntry::file() const { return m_folder / (m_id + ".desktop"); }

// Two layers apply in a fixed order: quoting for the command line first, then the escaping of the
// entry's value, which doubles the backslashes that the quoting added. For example, /opt/a$b
// becomes "/opt/a\$b" after quoting and "/opt/a\\$b" in the file. An empty argument is quoted too,
// giving "" rather than nothing.
std::string XdgAutostartEntry::quotedExecArgument(const std::string& argument)
{
    std::string quoted;
    if (argument.find_first_of(reservedCharacters) == std::string::npos && !argument.empty()) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    return escapedValue(quoted);
}

std::string XdgAutostartEntry::contents() const
{
    std::string name = m_name;
    // Line breaks are dropped before the fallback is chosen, so a name made only of them also
    // counts as empty.
    std::erase_if(name, [](char c) { return c == '\n' || c == '\r'; });
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + escapedValue(name.empty() ? std::string("Orvella") : name) + "\n"
           "Exec=" + quotedExecArgument(m_executable.string()) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus XdgAutostartEntry::status() const
{
    std::string text;
    // A file that can't be read, like an absent one, counts as not registered.
    if (platform::readFileBounded(file(), maxEntryBytes, text))
        return LoginItemStatus::notRegistered;
    const auto exec = entryValue(text, "Exec");
    // Both sides are in escaped form, so they compare directly. An entry left by a copy of the
    // program at another path doesn't match.
    const bool ours = exec && *exec == quotedExecArgument(m_executable.string());
    // An absent key equals neither text, so only an explicit setting hides the entry.
    const bool hidden = entryValue(text, "Hidden") == "true" || entryValue(text, "X-GNOME-Autostart-enabled") == "false";
    return ours && !hidden ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

std::optional<std::string> XdgAutostartEntry::registerItem()
{
    if (const auto error = platform::writeFileAtomically(file(), contents()))
        return error.message();
    return std::nullopt;
}

std::optional<std::string> XdgAutostartEntry::unregisterItem()
{
    std::error_code error;
    // Removing a file that doesn't exist sets no error, so unregistering twice succeeds.
    std::filesystem::remove(file(), error);
    if (error)
        return error.message();
    return std::nullopt;
}

bool AutoStartService::setEnabled(bool enabled)
{
    std::optional<std::string> error;
    if (enabled) {
        if (m_service->status() == LoginItemStatus::enabled)
            return true;
        error = m_service->registerItem();
    } else {
        error = m_service->unregisterItem();
    }
    if (error)
        AppLog::write("Cannot change auto-start: " + *error);
    // The state is read again rather than assumed: when removing fails and the entry stays valid,
    // the answer is still true.
    return m_service->status() == LoginItemStatus::enabled;
}

} // namespace orvella
