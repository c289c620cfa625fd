#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace engine {

// The layout of a collage wall, one case per row of `CollageLayouts.def`.
enum class CollageLayout {
#define ORVELLA_WALL_LAYOUT(layout, ...) layout,
#include "DisplayEngine/Core/CollageLayouts.def"
#undef ORVELLA_WALL_LAYOUT
};

// Whether a flowing wall is made of columns (scrolling up and down) or rows.
enum class FlowOrientation { vertical, horizontal };

// A stored preference only; no wall layout reads it.
enum class FlowWeightMode { proportional, weighted };

// One manual step of a whole wall: make one change now, or undo the most recent one.
enum class CollageWallStep { forward, back };

template <>
struct EnumTexts<FlowOrientation> {
    static constexpr EnumTextTable<FlowOrientation, 2> table{{
        {FlowOrientation::vertical, "vertical"},
        {FlowOrientation::horizontal, "horizontal"},
    }};
};

template <>
struct EnumTexts<FlowWeightMode> {
    static constexpr EnumTextTable<FlowWeightMode, 2> table{{
        {FlowWeightMode::proportional, "proportional"},
        {FlowWeightMode::weighted, "weighted"},
    }};
};

// What the programs say about a wall layout, one row each, in the enumeration's order. What a
// wall makes for it, its arrangement and its painter, is made where their types are seen
// (`CollageArrangements.cpp`, `Views/CollageWallPainters.cpp`) from the same rows.
struct CollageLayoutRow {
    CollageLayout layout;
    std::string_view stored;      // its text in the settings and the engine's records
    std::string_view wire;        // its spelling in a bundle's manifest
    std::string_view caption;     // the control bar's name for a wall's layout
    std::string_view menuEntry;   // its entry in the control bar's layout menu; empty: none
    std::optional<FlowWeightMode> menuWeight; // what that entry chooses besides
    std::string_view style;       // the style, as both programs name it, that shows a wall of it
    bool startsStyle;             // a wall of that style starts in it; one layout a style
    bool cyclesTiles;             // tiles change on their own when its style starts in it
};

inline constexpr std::array collageLayoutRows{
#define ORVELLA_WALL_LAYOUT(layout, stored, wire, caption, menuEntry, menuWeight, style, startsStyle, cyclesTiles, \
                            arrangement, painter)                                                                 \
    CollageLayoutRow{CollageLayout::layout, stored, wire, caption, menuEntry, menuWeight, style, startsStyle, cyclesTiles},
#include "DisplayEngine/Core/CollageLayouts.def"
#undef ORVELLA_WALL_LAYOUT
};

constexpr bool collageLayoutRowsInOrder()
{
    for (std::size_t index = 0; index < collageLayoutRows.size(); ++index) {
        if (collageLayoutRows[index].layout != CollageLayout(index))
            return false;
    }
    return true;
}
static_assert(collageLayoutRowsInOrder(), "one row per layout, in the enumeration's order");

constexpr const CollageLayoutRow& collageLayoutRow(CollageLayout layout)
{
    return collageLayoutRows[std::size_t(layout)];
}

// The layout a wall of `style` starts in; nothing for a style that shows no wall. A layout, not
// a pointer to its row: GCC's undefined-behaviour checks make a row's address no constant, and
// the styles' tables are made at compile time from this.
constexpr std::optional<CollageLayout> collageLayoutStarting(std::string_view style)
{
    for (std::size_t index = 0; index < collageLayoutRows.size(); ++index) {
        if (collageLayoutRows[index].style == style && collageLayoutRows[index].startsStyle)
            return collageLayoutRows[index].layout;
    }
    return std::nullopt;
}

constexpr bool everyStyleStartsInOneLayout()
{
    for (const CollageLayoutRow& row : collageLayoutRows) {
        int starting = 0;
        for (const CollageLayoutRow& other : collageLayoutRows)
            starting += other.style == row.style && other.startsStyle ? 1 : 0;
        if (starting != 1)
            return false;
    }
    return true;
}
static_assert(everyStyleStartsInOneLayout(), "a style that shows walls starts in one layout");

// Whether a level's table of (layout, what it makes) registers every layout, in the rows' order,
// so that it is read by the layout's index.
template <typename Table>
constexpr bool registersEveryLayoutInOrder(const Table& table)
{
    if (table.size() != collageLayoutRows.size())
        return false;
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (table[index].first != collageLayoutRows[index].layout)
            return false;
    }
    return true;
}

// One text of every row, as a table of enum texts.
constexpr EnumTextTable<CollageLayout, collageLayoutRows.size()> collageLayoutTexts(std::string_view CollageLayoutRow::*text)
{
    EnumTextTable<CollageLayout, collageLayoutRows.size()> table{};
    for (std::size_t index = 0; index < table.size(); ++index)
        table[index] = {collageLayoutRows[index].layout, collageLayoutRows[index].*text};
    return table;
}

template <>
struct EnumTexts<CollageLayout> {
    static constexpr auto table = collageLayoutTexts(&CollageLayoutRow::stored);
};

// The stored settings are read leniently: text that names no case gives the default case.
constexpr CollageLayout collageLayoutFromSettings(std::string_view text)
{
    return fromEnumText<CollageLayout>(text).value_or(CollageLayout::flow);
}

constexpr FlowOrientation flowOrientationFromSettings(std::string_view text)
{
    return text == "horizontal" ? FlowOrientation::horizontal : FlowOrientation::vertical;
}

constexpr FlowWeightMode flowWeightModeFromSettings(std::string_view text)
{
    return text == "weighted" ? FlowWeightMode::weighted : FlowWeightMode::proportional;
}

} // namespace engine
