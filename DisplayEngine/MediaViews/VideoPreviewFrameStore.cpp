/*
 * Keeps a table from hashed file address to poster time, in memory and in the preferences. The
 * stored table is read once at construction; lookups then use the copy in memory, and a change is
 * made there and written out under the same lock, so that threads cannot mix their updates.
 */
#include "DisplayEngine/MediaViews/VideoPreviewFrameStore.h"

#include "Platform/KeyValueStore.h"

#include <QUrl>

#include <cstdint>
#include <cstdio>

namespace engine {

namespace {

std::map<std::string, double> readStoredOverrides(const platform::KeyValueStore& defaults)
{
    const auto stored = defaults.value(VideoPreviewFrameStore::defaultsKey);
    if (!stored || !stored->is_object())
        return {};
    std::map<std::string, double> overrides;
    for (const auto& [key, value] : stored->items()) {
        // One value that is not a number makes the whole table untrustworthy.
        if (!value.is_number())
            return {};
        overrides[key] = value.get<double>();
    }
    return overrides;
}

} // namespace

// m_defaults is declared before m_memo and so is ready when the table is read through it; the
// pointer must not be null.
VideoPreviewFrameStore::VideoPreviewFrameStore(std::shared_ptr<platform::KeyValueStore> defaults)
    : m_defaults(std::move(defaults)), m_memo(readStoredOverrides(*m_defaults))
{
}

std::optional<double> VideoPreviewFrameStore::lookup(const std::filesystem::path& file) const
{
    const auto key = overrideKey(file);
    std::lock_guard guard(m_lock);
    const auto found = m_memo.find(key);
    if (found == m_memo.end())
        return std::nullopt;
    return found->second;
}

void VideoPreviewFrameStore::set(double seconds, const std::filesystem::path& file)
{
    const auto key = overrideKey(file);
    std::lock_guard guard(m_lock);
    m_memo[key] = seconds;
    // The table is stored under one preference key, so the entries of the other files have to be
    // written again with the new one.
    nlohmann::json table = nlohmann::json::object();
    for (const auto& [entryKey, entrySeconds] : m_memo)
        table[entryKey] = entrySeconds;
    m_defaults->setValue(defaultsKey, std::move(table));
}

void VideoPreviewFrameStore::clearAll()
{
    std::lock_guard guard(m_lock);
    m_memo.clear();
    m_defaults->removeValue(defaultsKey);
}

std::string VideoPreviewFrameStore::overrideKey(const std::filesystem::path& file)
{
    const QByteArray absolute = QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded(QUrl::FullyEncoded);
    return overrideKey(std::string_view(absolute.constData(), static_cast<std::size_t>(absolute.size())));
}

std::string VideoPreviewFrameStore::overrideKey(std::string_view absoluteString)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char character : absoluteString) {
        // Without the cast, a byte above 127 could be sign-extended and flip the upper bits of the
        // hash, giving another key.
        hash ^= static_cast<unsigned char>(character);
        hash *= 1099511628211ULL;
    }
    // Sixteen hexadecimal digits for 64 bits, and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace engine
