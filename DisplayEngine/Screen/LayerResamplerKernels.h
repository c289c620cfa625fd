#pragma once

namespace engine::resampling {

struct FrameRows;
struct LayerRows;

// On the widest instruction set the processor has (SSE4, AVX2, AVX-512), chosen on first use.
// Draws the frame columns left..right of rows top..bottom (exclusive ends) with `thread`'s scratch.
void drawArea(const FrameRows& frame, int thread, int left, int top, int right, int bottom);
// Plans where each vector of a scaled layer's columns takes its taps from.
void planLayerWindows(LayerRows& layer);

} // namespace engine::resampling
