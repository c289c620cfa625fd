/*
 * Holds the fixed catalogue of display styles and finds one by id. Each entry is built at compile
 * time, taking its wall mode, layout and tile cycling from the engine's table of layouts, so those
 * choices are changed there and not here. Lookups hand out references into the one static array,
 * which stay valid for the program's life.
 */
#include "Orvella/Model/Wall/DisplayPreset.h"

#include "Platform/Text.h"
#include "Orvella/Model/Branding/BrandProfile.h"

namespace orvella {

namespace {
// A style shows the wall of the layout that starts it, as that layout's row says, or else one
// photo at a time.
constexpr DisplayPreset styleOf(std::string_view id, std::string_view name, std::string_view description,
                                double photoSeconds)
{
    DisplayPreset preset{id, name, description};
    preset.photoSeconds = photoSeconds;
    // Without a layout that starts this id, the preset keeps its defaults: standard mode and no
    // tile cycling.
    if (const std::optional<engine::CollageLayout> starting = engine::collageLayoutStarting(id)) {
        preset.mode = PresetDisplayMode::collage;
        preset.layout = *starting;
        preset.cycleTiles = engine::collageLayoutRow(*starting).cyclesTiles;
    }
    return preset;
}
} // namespace

const std::array<DisplayPreset, 3>& DisplayPreset::all()
{
    static constexpr std::array<DisplayPreset, 3> presets{{
        styleOf("photo-wall", "Photo Wall", "Many photos at once, drifting slowly. Nothing is cropped.", 8),
        styleOf("memory-table", "Memory Table", "Printed photos laid down one by one, as if on a table.", 6),
        styleOf("classic", "Classic", "One photo at a time, full screen.", 8),
    }};
    return presets;
}

const DisplayPreset& DisplayPreset::preset(std::optional<std::string_view> id)
{
    if (id) {
        for (const auto& candidate : all()) {
            if (platform::Text::equalsIgnoringASCIICase(candidate.id, *id))
                return candidate;
        }
    }
    // The fallback is whichever style is listed first, so reordering the catalogue changes what an
    // unknown id shows.
    return all().front();
}

double DisplayPreset::effectiveSeconds(const BrandProfile& brand) const
{
    const auto& timings = brand.defaultTimings;
    const auto found = timings.find(std::string(id));
    // The brand's value is returned as it stands; EnginePlan brings it into range.
    return found != timings.end() ? found->second : photoSeconds;
}

} // namespace orvella
