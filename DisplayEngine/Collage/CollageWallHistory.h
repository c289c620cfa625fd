#pragma once

#include "DisplayEngine/Core/ImageItem.h"

#include <functional>
#include <optional>
#include <vector>

namespace engine {

// One tile replacement, kept so that a whole-wall step back can undo it.
struct CollageSlotSwap {
    int slot = 0;
    ImageItem outgoing;
    ImageItem incoming;

    bool operator==(const CollageSlotSwap&) const = default;
};

// Whole-wall undo: one batch per wall change, newest last, at most `depth` batches.
class CollageWallHistory {
public:
    explicit CollageWallHistory(int depth = 8);

    const std::vector<std::vector<CollageSlotSwap>>& batches() const { return m_batches; }
    int depth() const { return m_depth; }

    void beginBatch();
    // Lands in the newest batch, opening one when there is none.
    void record(CollageSlotSwap swap);
    void clear() { m_batches.clear(); }
    // Removes the newest batch that holds a swap (and the empty ones above it) and undoes it on a
    // copy of the slots. A swap whose tile shows another photo by now is skipped, so a tile changed
    // again since keeps its newer photo. Nothing when no batch holds a swap.
    std::optional<std::vector<ImageItem>> popLastBatch(std::vector<ImageItem> slotItems);
    // Keeps the swaps whose two items both pass, then drops the batches left empty.
    void retainSwaps(const std::function<bool(const ImageItem&)>& keep);

    bool operator==(const CollageWallHistory&) const = default;

private:
    std::vector<std::vector<CollageSlotSwap>> m_batches;
    int m_depth = 8;
};

} // namespace engine
