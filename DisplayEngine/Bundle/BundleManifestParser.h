#pragma once

#include "DisplayEngine/Bundle/BundleManifest.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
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

// Parses the text of "bundle.json" straight into a manifest. The items are decoded one at a
// time as the parser reaches them, so a manifest of many thousands of items never exists as a
// whole JSON tree in memory. The result equals BundleManifest::fromJSON of the parsed text.
class BundleManifestParser {
public:
    // Deeper nesting than any manifest needs is refused rather than parsed.
    static constexpr std::size_t maxDepth = 512;

    struct InvalidJSON {
        std::string description;
    };
    struct NotAnObject {};
    using Result = std::variant<BundleManifest, InvalidJSON, NotAnObject>;

    static Result parse(std::string_view text);
    // The items go to `sink` instead of the manifest, whose list is then present but empty.
    static Result parse(std::string_view text, BundleItemSink& sink);
};

} // namespace engine
