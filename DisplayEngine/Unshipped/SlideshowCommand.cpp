/*
 * Maps each command to its fixed English label; the views point at string literals, so they stay
 * valid for the whole run.
 */
#include "DisplayEngine/Unshipped/SlideshowCommand.h"

namespace engine {

std::string_view displayName(SlideshowCommand command)
{
    // Without a default case, compilers can warn when a new command lacks a label.
    switch (command) {
    case SlideshowCommand::nextImage: return "Next Image";
    case SlideshowCommand::previousImage: return "Previous Image";
    case SlideshowCommand::togglePlayPause: return "Play/Pause";
    case SlideshowCommand::stop: return "Stop Slideshow";
    case SlideshowCommand::toggleFullScreen: return "Toggle Full Screen";
    case SlideshowCommand::increaseDuration: return "Increase Duration";
    case SlideshowCommand::decreaseDuration: return "Decrease Duration";
    case SlideshowCommand::zoomIn: return "Zoom In";
    case SlideshowCommand::zoomOut: return "Zoom Out";
    case SlideshowCommand::resetZoom: return "Reset Zoom";
    case SlideshowCommand::toggleSortMode: return "Toggle Sort Mode";
    }
    // Reached only by a value outside the enumerators, which gets an empty label.
    return {};
}

} // namespace engine
