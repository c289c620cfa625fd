#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace engine {

// Enumerations stored and compared by a text specialise EnumTexts<E> with a constexpr
// `table` listing every case, in declaration order, with its text. Lookups from text are
// exact and case-sensitive: a stored value that names no case gives nothing.
template <typename E>
struct EnumTexts;

// Lookups in any table of such pairs; the enum-text functions below use each enumeration's own.
template <typename Table, typename E>
constexpr std::string_view textIn(const Table& table, E value)
{
    for (const auto& [candidate, text] : table) {
        if (candidate == value)
            return text;
    }
    return {};
}

template <typename E, typename Table>
constexpr std::optional<E> valueIn(const Table& table, std::string_view text)
{
    for (const auto& [candidate, candidateText] : table) {
        if (candidateText == text)
            return candidate;
    }
    return std::nullopt;
}

template <typename E>
constexpr std::string_view enumText(E value)
{
    return textIn(EnumTexts<E>::table, value);
}

template <typename E>
constexpr std::optional<E> fromEnumText(std::string_view text)
{
    return valueIn<E>(EnumTexts<E>::table, text);
}

template <typename E>
constexpr auto allCases()
{
    constexpr auto& table = EnumTexts<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t index = 0; index < table.size(); ++index)
        cases[index] = table[index].first;
    return cases;
}

template <typename E, std::size_t N>
using EnumTextTable = std::array<std::pair<E, std::string_view>, N>;

} // namespace engine
