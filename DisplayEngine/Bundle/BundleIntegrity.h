#pragma once

#include "DisplayEngine/Bundle/BundleError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The reader's account of one opened bundle. One instance is shared (std::shared_ptr) by the
// open result and the opened bundle, so what playback records shows through both.
class BundleIntegrity {
public:
    explicit BundleIntegrity(std::int64_t manifestItemCount = 0) : m_manifestItemCount(manifestItemCount) {}

    std::int64_t manifestItemCount() const { return m_manifestItemCount; }
    std::int64_t playableItemCount() const { return m_playableItemCount; }
    const std::vector<BundleMissingItem>& missingItems() const { return m_missingItems; }
    std::int64_t expectedAssetBytes() const { return m_expectedAssetBytes; }
    std::int64_t resolvedAssetBytes() const { return m_resolvedAssetBytes; }
    std::int64_t expectedOriginalCount() const { return m_expectedOriginalCount; }
    std::int64_t resolvedOriginalCount() const { return m_resolvedOriginalCount; }
    std::int64_t unsupportedMediaCount() const { return m_unsupportedMediaCount; }

    void setPlayableItemCount(std::int64_t count) { m_playableItemCount = count; }
    void setExpectedAssetBytes(std::int64_t bytes) { m_expectedAssetBytes = bytes; }
    void setResolvedAssetBytes(std::int64_t bytes) { m_resolvedAssetBytes = bytes; }
    void setExpectedOriginalCount(std::int64_t count) { m_expectedOriginalCount = count; }
    void setResolvedOriginalCount(std::int64_t count) { m_resolvedOriginalCount = count; }
    void setUnsupportedMediaCount(std::int64_t count) { m_unsupportedMediaCount = count; }
    void appendMissingItem(BundleMissingItem item) { m_missingItems.push_back(std::move(item)); }

    std::int64_t missingItemCount() const;
    bool isComplete() const { return m_playableItemCount >= m_manifestItemCount; }
    std::int64_t missingOriginalCount() const;
    bool hasMissingOriginals() const { return missingOriginalCount() >= 1; }
    // "<missing> of <total> items could not be read and will be skipped.", or nothing.
    std::optional<std::string> summary() const;
    // An item that failed for good: one fewer playable (never below 0), and listed.
    void recordMissing(BundleMissingItem item);

private:
    std::int64_t m_manifestItemCount = 0;
    std::int64_t m_playableItemCount = 0;
    std::vector<BundleMissingItem> m_missingItems;
    std::int64_t m_expectedAssetBytes = 0;
    std::int64_t m_resolvedAssetBytes = 0;
    std::int64_t m_expectedOriginalCount = 0;
    std::int64_t m_resolvedOriginalCount = 0;
    std::int64_t m_unsupportedMediaCount = 0;
};

} // namespace engine
