#pragma once

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/EnumText.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvella {

struct BrandProfile;

enum class PresetDisplayMode { standard, collage };

// One of the three display styles the control window offers.
struct DisplayPreset {
    std::string_view id;
    std::string_view name;
    std::string_view description;
    PresetDisplayMode mode = PresetDisplayMode::standard;
    engine::CollageLayout layout = engine::CollageLayout::flow;
    double photoSeconds = 8;
    bool cycleTiles = false;

    bool operator==(const DisplayPreset&) const = default;

    // The catalogue, in the order the style cards show it.
    static const std::array<DisplayPreset, 3>& all();
    // Compared ignoring case; absent or unknown ids give Photo Wall.
    static const DisplayPreset& preset(std::optional<std::string_view> id);
    // The photo time `brand`'s shell gives this style when it names one, else the preset's own.
    double effectiveSeconds(const BrandProfile& brand) const;
};

} // namespace orvella

template <>
struct engine::EnumTexts<orvella::PresetDisplayMode> {
    static constexpr EnumTextTable<orvella::PresetDisplayMode, 2> table{{
        {orvella::PresetDisplayMode::standard, "standard"},
        {orvella::PresetDisplayMode::collage, "collage"},
    }};
};
