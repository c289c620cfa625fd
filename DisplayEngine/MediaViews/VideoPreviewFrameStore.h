#pragma once

#include <filesystem>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class KeyValueStore;
}

namespace engine {

// Poster times chosen for particular video files, kept in the program's preferences so that a
// chosen moment survives restarts. Callable from any thread.
class VideoPreviewFrameStore {
public:
    static constexpr const char* defaultsKey = "Mistle.VideoPreviewFrameOverrides";

    // Reads the table stored in `defaults` once; later changes to it are not read back.
    explicit VideoPreviewFrameStore(std::shared_ptr<platform::KeyValueStore> defaults);

    std::optional<double> lookup(const std::filesystem::path& file) const;
    void set(double seconds, const std::filesystem::path& file);
    void clearAll();

    // Taken from the file URL's absolute text (scheme and percent-escapes included).
    static std::string overrideKey(const std::filesystem::path& file);
    // 64-bit FNV-1a with this store's own starting value (stored keys depend on it), as
    // lower-case hexadecimal without leading zeros.
    static std::string overrideKey(std::string_view absoluteString);

private:
    const std::shared_ptr<platform::KeyValueStore> m_defaults;
    mutable std::mutex m_lock;
    std::map<std::string, double> m_memo;
};

} // namespace engine
