#pragma once

#include "Platform/Tasks.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace player {

// Decodes the photo of one item once for every screen, off the main thread. Files come from
// a stranger's stick: the header is read first and a picture of more than maxPixels is
// refused before any pixel is decoded, so one huge original cannot exhaust memory.
class StillLoader {
public:
    using Done = std::function<void(std::optional<QImage>)>;
    virtual ~StillLoader() = default;
    // done runs later on the main thread with the picture fitted into bounds, or nothing when
    // the file cannot be decoded whole (a photo cut short counts as undecodable).
    virtual void load(const std::filesystem::path& file, QSize bounds, Done done) = 0;

    static constexpr std::int64_t maxPixels = 200'000'000;
    // The work itself, on the calling thread.
    static std::optional<QImage> decode(const std::filesystem::path& file, QSize bounds);
};

// Decodes on `decodes`, which outlives the loader.
class ThreadedStillLoader final : public QObject, public StillLoader {
public:
    explicit ThreadedStillLoader(platform::TaskQueue& decodes) : m_decodes(decodes) {}
    void load(const std::filesystem::path& file, QSize bounds, Done done) override;

private:
    platform::TaskQueue& m_decodes;
};

} // namespace player
