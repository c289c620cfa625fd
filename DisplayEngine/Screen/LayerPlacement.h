#pragma once

namespace engine {

// Where a picture lands on a frame, as areas: its pixel (x, y) covers the frame from
// (x · scaleX + dx, y · scaleY + dy) to ((x + 1) · scaleX + dx, (y + 1) · scaleY + dy). A picture
// turned about a vertical axis and seen in perspective has both divided by `turn` · x + 1 and
// `slope` · x added to the second before (x the picture's column, as above): each of its columns
// lands on one place across, scaled up or down the nearer or farther it is.
struct LayerPlacement {
    double scaleX = 1;
    double scaleY = 1;
    double dx = 0;
    double dy = 0;
    double turn = 0;
    double slope = 0;
};

} // namespace engine
