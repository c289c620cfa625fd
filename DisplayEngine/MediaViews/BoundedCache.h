#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

// A least-recently-used map bounded both by its number of entries and by the total cost
// (bytes) of what it holds, so a few huge entries cannot exhaust memory under a count limit.
// Not thread-safe: owners that share it across threads hold their own lock.
template <typename Key, typename Value>
class BoundedCache {
public:
    BoundedCache(std::size_t maximumCount, std::int64_t maximumCost)
        : m_maximumCount(maximumCount), m_maximumCost(maximumCost) {}

    // A hit becomes the most recently used entry.
    std::optional<Value> get(const Key& key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->value;
    }

    bool contains(const Key& key) const { return m_index.count(key) != 0; }

    void insert(const Key& key, Value value, std::int64_t cost)
    {
        remove(key);
        m_order.push_front(Entry{key, std::move(value), cost});
        m_index.emplace(key, m_order.begin());
        m_totalCost += cost;
        trim();
    }

    void remove(const Key& key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return;
        m_totalCost -= found->second->cost;
        m_order.erase(found->second);
        m_index.erase(found);
    }

    void removeAll()
    {
        m_order.clear();
        m_index.clear();
        m_totalCost = 0;
    }

    std::size_t count() const { return m_order.size(); }
    std::int64_t totalCost() const { return m_totalCost; }
    std::size_t maximumCount() const { return m_maximumCount; }
    std::int64_t maximumCost() const { return m_maximumCost; }

    std::vector<Key> keysMostRecentFirst() const
    {
        std::vector<Key> keys;
        keys.reserve(m_order.size());
        for (const auto& entry : m_order)
            keys.push_back(entry.key);
        return keys;
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::int64_t cost;
    };

    void trim()
    {
        while (!m_order.empty() && (m_order.size() > m_maximumCount || m_totalCost > m_maximumCost)) {
            m_totalCost -= m_order.back().cost;
            m_index.erase(m_order.back().key);
            m_order.pop_back();
        }
    }

    std::size_t m_maximumCount;
    std::int64_t m_maximumCost;
    std::int64_t m_totalCost = 0;
    std::list<Entry> m_order;
    std::unordered_map<Key, typename std::list<Entry>::iterator> m_index;
};

} // namespace engine
