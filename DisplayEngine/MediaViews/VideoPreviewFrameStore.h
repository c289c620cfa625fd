#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Poster times chosen for particular video files, kept in the user defaults so that a
// chosen moment survives restarts. Callable from any thread.
class VideoPreviewFrameStore {
public:
    static constexpr const char* defaultsKey = "Mistle.VideoPreviewFrameOverrides";

    // Reads the stored table once; later changes to the defaults are not read back.
    VideoPreviewFrameStore();
    static VideoPreviewFrameStore& shared();

    std::optional<double> lookup(const std::filesystem::path& file) const;
    void set(double seconds, const std::filesystem::path& file);
    void clearAll();

    // Taken from the file URL's absolute text (scheme and percent-escapes included).
    static std::string overrideKey(const std::filesystem::path& file);
    // 64-bit FNV-1a with this store's own starting value (stored keys depend on it), as
    // lower-case hexadecimal without leading zeros.
    static std::string overrideKey(std::string_view absoluteString);

private:
    mutable std::mutex m_lock;
    std::map<std::string, double> m_memo;
};

} // namespace engine
