#include "Orvella/Model/Wall/DisplayPreset.h"

#include "Platform/Text.h"
#include "Orvella/Model/Branding/BrandProfile.h"

namespace orvella {

const std::array<DisplayPreset, 3>& DisplayPreset::all()
{
    static const std::array<DisplayPreset, 3> presets{{
        {"photo-wall", "Photo Wall", "Many photos at once, drifting slowly. Nothing is cropped.",
         PresetDisplayMode::collage, engine::CollageLayout::flow, 8, true},
        {"memory-table", "Memory Table", "Printed photos laid down one by one, as if on a table.",
         PresetDisplayMode::collage, engine::CollageLayout::scatter, 6, false},
        {"classic", "Classic", "One photo at a time, full screen.", PresetDisplayMode::standard,
         engine::CollageLayout::flow, 8, false},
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
    return all().front();
}

double DisplayPreset::effectiveSeconds() const
{
    const auto& timings = BrandProfile::current().defaultTimings;
    const auto found = timings.find(std::string(id));
    return found != timings.end() ? found->second : photoSeconds;
}

} // namespace orvella
