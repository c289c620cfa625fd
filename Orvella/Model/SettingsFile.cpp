/*
 * Writes settings text to a file and its last good copy, and moves a damaged file aside under a
 * free name. A queued write first leaves its text in a Waiting record, shared by every object of
 * the same path, and then runs on the process's file-write queue. Until the queue has caught up,
 * readCurrent answers from that record instead of the disk. The record's mutex guards its text and
 * count and is not held during disk work.
 */
#include "Orvella/Model/SettingsFile.h"

#include "Orvella/Model/AppLog.h"
#include "Platform/AtomicFile.h"
#include "Platform/Tasks.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace orvella {

namespace {
// Never over an existing name: an earlier damaged file stays as it was kept.
std::error_code renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // These two errors mean the flag or the call isn't supported here. Others go to the caller,
    // among them "file exists", on which keepDamaged tries its next name; link() below refuses a
    // taken name in the same way.
    if (errno != EINVAL && errno != ENOSYS)
        return {errno, std::generic_category()};
    // A file system that cannot refuse to replace: a second name, then the first one goes.
    if (::link(from.c_str(), to.c_str()) != 0)
        return {errno, std::generic_category()};
    ::unlink(from.c_str());
    return {};
}
} // namespace

std::shared_ptr<SettingsFile::Waiting> SettingsFile::Waiting::at(const std::filesystem::path& file)
{
    static std::mutex mutex;
    static auto* known = new std::map<std::filesystem::path, std::shared_ptr<Waiting>>; // a few files; kept to the end
    std::error_code error;
    auto absolute = std::filesystem::absolute(file, error);
    // Normalized so that "conf/../a.json" and "a.json" share one record; symbolic links are not
    // followed.
    const auto key = (error ? file : absolute).lexically_normal();
    std::lock_guard lock(mutex);
    auto& slot = (*known)[key];
    if (!slot)
        slot = std::make_shared<Waiting>();
    return slot;
}

// m_waiting is looked up from m_file, so m_file must stay declared before it.
SettingsFile::SettingsFile(std::filesystem::path file, std::size_t maxBytes)
    : m_file(std::move(file)), m_maxBytes(maxBytes), m_waiting(Waiting::at(m_file))
{
}

void SettingsFile::log(SettingsRecovery recovery, const std::string& problem,
                       const std::optional<std::filesystem::path>& keptAs, std::string_view subject,
                       std::string_view withoutCopy)
{
    const bool restored = recovery == SettingsRecovery::restoredFromLastGoodCopy;
    AppLog::write(std::string(subject) + " could not be read (" + problem + "); "
                  + std::string(restored ? "using its last good copy." : withoutCopy));
    if (keptAs) {
        std::string lower(subject);
        lower[0] = char(std::tolower(static_cast<unsigned char>(lower[0])));
        AppLog::write("The damaged " + lower + " is kept as " + keptAs->string() + ".");
    }
}

std::filesystem::path SettingsFile::lastGoodCopy() const
{
    return m_file.parent_path() / (m_file.filename().string() + ".last-good");
}

bool SettingsFile::hasLastGoodCopy() const
{
    std::error_code error;
    return std::filesystem::exists(lastGoodCopy(), error);
}

std::error_code SettingsFile::readFile(const std::filesystem::path& file, std::string& text) const
{
    return platform::readFileBounded(file, m_maxBytes, text);
}

std::optional<std::filesystem::path> SettingsFile::keepDamaged() const
{
    const std::string base = m_file.filename().string() + ".damaged";
    // Only a name already taken leads to the next number; any other error ends the search with
    // nothing kept.
    for (int number = 1; number <= 1000; ++number) {
        const auto kept = m_file.parent_path() / (number == 1 ? base : base + "-" + std::to_string(number));
        const std::error_code error = renameWithoutReplacing(m_file, kept);
        if (!error) {
            // The new name is an entry in the folder, so the folder is synced for the rename to
            // survive a power cut.
            platform::syncFolder(m_file.parent_path());
            return kept;
        }
        if (error != std::errc::file_exists)
            return std::nullopt;
    }
    return std::nullopt;
}

std::string SettingsFile::write(std::string_view text) const
{
    if (const auto error = platform::writeFileAtomically(m_file, text))
        return error.message();
    // The file already holds the new text here, so a failure reported from this step concerns the
    // copy alone.
    if (const auto error = platform::writeFileAtomically(lastGoodCopy(), text))
        return "its last good copy: " + error.message();
    return {};
}

void SettingsFile::writeInTurn(std::string text, std::function<void(const std::string& failure)> failed) const
{
    {
        std::lock_guard lock(m_waiting->mutex);
        // Set before the task is queued, so a read straight after this call already gets the new
        // text.
        m_waiting->text = text;
        ++m_waiting->count;
    }
    // The task holds its own copy of this object, sharing the same record, so the original may be
    // gone before the write runs.
    platform::ThreadTaskQueue::fileWrites().run([file = *this, text = std::move(text), failed = std::move(failed)] {
        const std::string failure = file.write(text);
        {
            std::lock_guard lock(file.m_waiting->mutex);
            // With two writes asked, the count is 2 and the text is the second's; the first to
            // finish leaves 1 and the text stays, the second clears it. A failed write counts down
            // too.
            if (--file.m_waiting->count == 0)
                file.m_waiting->text.reset();
        }
        // Called with the mutex released, so the callback may itself read or queue a write without
        // a deadlock.
        if (!failure.empty() && failed)
            failed(failure);
    });
}

void SettingsFile::waitForWrites() const
{
    {
        std::lock_guard lock(m_waiting->mutex);
        if (m_waiting->count == 0)
            return;
    }
    platform::ThreadTaskQueue::fileWrites().waitForWorkers();
}

std::error_code SettingsFile::readCurrent(std::string& text) const
{
    {
        std::lock_guard lock(m_waiting->mutex);
        if (m_waiting->text) {
            text = *m_waiting->text;
            return {};
        }
    }
    return readFile(m_file, text);
}

} // namespace orvella
