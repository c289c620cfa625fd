#pragma once

#include "DisplayEngine/Bundle/BundleManifest.h"

#include <cstddef>
#include <vector>

namespace engine {

// Receives the elements of "items" one at a time, in their order, as the parser decodes them.
class BundleItemSink {
public:
    virtual ~BundleItemSink() = default;
    // The items so far are dropped: a repeated "items" member replaces them.
    virtual void restart() = 0;
    virtual void take(BundleItem&& item) = 0;
};

// Gathers the items into a list, as the manifest holds them.
class BundleItemList final : public BundleItemSink {
public:
    explicit BundleItemList(std::size_t textBytes) : m_textBytes(textBytes) {}
    void restart() override;
    void take(BundleItem&& item) override { items.push_back(std::move(item)); }
    // Moves the items into `manifest` when it has a list.
    void moveInto(BundleManifest& manifest);

    std::vector<BundleItem> items;

private:
    std::size_t m_textBytes;
};

} // namespace engine
