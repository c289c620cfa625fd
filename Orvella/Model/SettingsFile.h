#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orvella {

// What reading a settings file came to, for the control window to tell staff once.
enum class SettingsRecovery {
    none,
    // The file was damaged; what it lacked came from its last good copy.
    restoredFromLastGoodCopy,
    // The file was damaged and had no usable copy; what it lacked took the standard values.
    notRead,
};

// One of the program's settings files with its last good copy beside it, "<name>.last-good":
// every write goes to the file and then to the copy, so a file a disk fault or a power cut has
// damaged can be read from the copy. The damaged file is kept for whoever looks into it, as
// "<name>.damaged", "<name>.damaged-2" and so on, never over an earlier one. Every SettingsFile
// of one path in the process sees what waits to be written there.
class SettingsFile {
public:
    SettingsFile(std::filesystem::path file, std::size_t maxBytes);

    const std::filesystem::path& file() const { return m_file; }
    std::filesystem::path lastGoodCopy() const;

    // How a store reads one text over the values it is handed: whole, in part (what it could not
    // read keeps the value handed in) or not at all, saying why.
    enum class Reading { whole, part, nothing };

    template <typename Value>
    struct Loaded {
        Value value;
        SettingsRecovery recovery = SettingsRecovery::none;
        std::string problem;
        std::optional<std::filesystem::path> keptAs;
    };

    // The file read by `read(text, value, problem)` over `defaults`. A missing file with no copy
    // gives the defaults (the first start). A file that is missing, unreadable or not read whole
    // is damaged: it is read over its last good copy (or, without one, over the defaults) and set
    // aside; the caller saves what came of it.
    template <typename Value, typename Read>
    Loaded<Value> load(const Value& defaults, Read read) const
    {
        std::string text;
        const std::error_code error = readCurrent(text);
        std::string problem;
        if (!error) {
            Value value = defaults;
            if (read(text, value, problem) == Reading::whole)
                return {std::move(value), SettingsRecovery::none, {}, std::nullopt};
        } else if (error == std::errc::no_such_file_or_directory && !hasLastGoodCopy()) {
            return {defaults, SettingsRecovery::none, {}, std::nullopt};
        } else {
            problem = error == std::errc::no_such_file_or_directory ? "the file is missing" : error.message();
        }
        Loaded<Value> loaded{defaults, SettingsRecovery::notRead, std::move(problem), std::nullopt};
        std::string copy;
        std::string ignored;
        if (!readFile(lastGoodCopy(), copy) && read(copy, loaded.value, ignored) != Reading::nothing)
            loaded.recovery = SettingsRecovery::restoredFromLastGoodCopy;
        else
            loaded.value = defaults;
        if (!error)
            read(text, loaded.value, ignored);
        if (error != std::errc::no_such_file_or_directory)
            loaded.keptAs = keepDamaged();
        return loaded;
    }

    // Tells the text log what a load recovered from: "<Subject> could not be read (<problem>);
    // using its last good copy." (or `withoutCopy`), and where the damaged file is kept.
    template <typename Value>
    static void log(const Loaded<Value>& loaded, std::string_view subject, std::string_view withoutCopy)
    {
        log(loaded.recovery, loaded.problem, loaded.keptAs, subject, withoutCopy);
    }

    // The file, then its last good copy, each written atomically; answers what failed, saying
    // which. A failed write of the file leaves both as they were.
    std::string write(std::string_view text) const;
    // The same on the process's lane of file writes, so the caller never waits on the disk: the
    // program rewrites its settings while a show paints. Writes land in the order asked; until
    // the last one asked has, a load reads its text. What failed is told to `failed` on the
    // lane, as `write` answers it.
    void writeInTurn(std::string text, std::function<void(const std::string& failure)> failed) const;
    // Returns once every write asked of this file so far is done (a store that goes).
    void waitForWrites() const;

private:
    struct Waiting {
        static std::shared_ptr<Waiting> at(const std::filesystem::path& file);
        std::mutex mutex;
        // The text of the last write asked, while any asked is not done.
        std::optional<std::string> text;
        int count = 0;
    };
    // The file as it is, or as the writes asked will leave it.
    std::error_code readCurrent(std::string& text) const;
    static void log(SettingsRecovery recovery, const std::string& problem, const std::optional<std::filesystem::path>& keptAs,
                    std::string_view subject, std::string_view withoutCopy);
    std::error_code readFile(const std::filesystem::path& file, std::string& text) const;
    bool hasLastGoodCopy() const;
    std::optional<std::filesystem::path> keepDamaged() const;

    std::filesystem::path m_file;
    std::size_t m_maxBytes;
    std::shared_ptr<Waiting> m_waiting;
};

} // namespace orvella
