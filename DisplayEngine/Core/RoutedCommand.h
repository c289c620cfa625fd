#pragma once

namespace engine {

// What a slideshow's keys, clicks and buttons ask of the manager, which decides by the control
// scope which screens it reaches.
enum class RoutedCommand {
    previousImage,
    nextImage,
    togglePlayPause,
    toggleSortMode,
    toggleCrossFade,
    zoomIn,
    zoomOut,
    resetZoom,
    increaseInterval,
    decreaseInterval,
    cycleImageScaling,
    toggleFullScreen,
    toggleCollageMode,
    returnToSelection,
};

} // namespace engine
