#pragma once

namespace engine {

// One item at a time through the two image layers, or the collage wall filling the window.
enum class SlideshowDisplayMode { standard, collage };

} // namespace engine
