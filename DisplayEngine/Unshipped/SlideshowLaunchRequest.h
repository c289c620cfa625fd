#pragma once

#include "DisplayEngine/Core/CollageTypes.h"

#include <QUrl>

#include <optional>
#include <string_view>

namespace engine {

// What a launch link ("mistle://startslideshow?mode=…&layout=…&monitor=…") asks for.
// The link is outside input: it is only read into these three fields, leniently, and
// anything not recognised falls back to a default. No shipped program receives such links.
struct SlideshowLaunchRequest {
    enum class Mode { standard, collage };
    enum class MonitorTarget { current, all };

    Mode mode = Mode::standard;
    std::optional<CollageLayout> layout;
    MonitorTarget monitor = MonitorTarget::current;

    // Nothing when the link is not a launch link.
    static std::optional<SlideshowLaunchRequest> fromUrl(const QUrl& url);

    bool operator==(const SlideshowLaunchRequest&) const = default;
};

template <>
struct EnumTexts<SlideshowLaunchRequest::MonitorTarget> {
    static constexpr EnumTextTable<SlideshowLaunchRequest::MonitorTarget, 2> table{{
        {SlideshowLaunchRequest::MonitorTarget::current, "current"},
        {SlideshowLaunchRequest::MonitorTarget::all, "all"},
    }};
};

} // namespace engine
