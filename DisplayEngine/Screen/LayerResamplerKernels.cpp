#include "DisplayEngine/Screen/LayerResamplerKernels.h"

#include "DisplayEngine/Screen/LayerResamplerPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// This file is compiled once for each instruction set below; the widest the processor runs is
// chosen on first use.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DisplayEngine/Screen/LayerResamplerKernels.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace engine::resampling::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
#include "DisplayEngine/Screen/LayerResamplerScalar-inl.h"
#else
#include "DisplayEngine/Screen/LayerResamplerSimd-inl.h"
#endif

} // namespace engine::resampling::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine::resampling {

HWY_EXPORT(drawArea);
HWY_EXPORT(planLayerWindows);

void drawArea(const FrameRows& frame, int thread, int left, int top, int right, int bottom)
{
    HWY_DYNAMIC_DISPATCH(drawArea)(frame, thread, left, top, right, bottom);
}

void planLayerWindows(LayerRows& layer) { HWY_DYNAMIC_DISPATCH(planLayerWindows)(layer); }

} // namespace engine::resampling
#endif
