#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <string_view>

namespace engine {

// The layout of a collage wall.
enum class CollageLayout { collage, flow, scatter };

// Whether a flowing wall is made of columns (scrolling up and down) or rows.
enum class FlowOrientation { vertical, horizontal };

// A stored preference only; no wall layout reads it.
enum class FlowWeightMode { proportional, weighted };

// One manual step of a whole wall: make one change now, or undo the most recent one.
enum class CollageWallStep { forward, back };

template <>
struct EnumTexts<CollageLayout> {
    static constexpr EnumTextTable<CollageLayout, 3> table{{
        {CollageLayout::collage, "collage"},
        {CollageLayout::flow, "flow"},
        {CollageLayout::scatter, "scatter"},
    }};
};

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

// The stored settings are read leniently: text that names no case gives the default case.
constexpr CollageLayout collageLayoutFromSettings(std::string_view text)
{
    return text == "collage" ? CollageLayout::collage : text == "scatter" ? CollageLayout::scatter : CollageLayout::flow;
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
