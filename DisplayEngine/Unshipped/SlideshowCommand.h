#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <string_view>

namespace engine {

// The commands of the control surface; stored by case name, shown by display name. A
// vocabulary apart from SlideshowAction (its texts differ).
enum class SlideshowCommand {
    nextImage,
    previousImage,
    togglePlayPause,
    stop,
    toggleFullScreen,
    increaseDuration,
    decreaseDuration,
    zoomIn,
    zoomOut,
    resetZoom,
    toggleSortMode,
};

template <>
struct EnumTexts<SlideshowCommand> {
    static constexpr EnumTextTable<SlideshowCommand, 11> table{{
        {SlideshowCommand::nextImage, "nextImage"},
        {SlideshowCommand::previousImage, "previousImage"},
        {SlideshowCommand::togglePlayPause, "togglePlayPause"},
        {SlideshowCommand::stop, "stop"},
        {SlideshowCommand::toggleFullScreen, "toggleFullScreen"},
        {SlideshowCommand::increaseDuration, "increaseDuration"},
        {SlideshowCommand::decreaseDuration, "decreaseDuration"},
        {SlideshowCommand::zoomIn, "zoomIn"},
        {SlideshowCommand::zoomOut, "zoomOut"},
        {SlideshowCommand::resetZoom, "resetZoom"},
        {SlideshowCommand::toggleSortMode, "toggleSortMode"},
    }};
};

std::string_view displayName(SlideshowCommand command);

} // namespace engine
