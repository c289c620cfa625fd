#pragma once

#include <nlohmann/json.hpp>

namespace orvella_testing {

// A shell's manifest with every key set: a funeral home's own product, with one control off.
inline nlohmann::json harbourShell()
{
    using nlohmann::json;
    return json{{"id", "harbour"},
                {"productName", "Harbour Light"},
                {"storageFolderName", "HarbourLight"},
                {"accentColor", "#336699"},
                {"iconFile", "brand.png"},
                {"holdingLine", "The service begins soon"},
                {"defaultPresetId", "classic"},
                {"defaultTimings", {{"classic", 10}, {"memory-table", 4.5}}},
                {"onboarding", {{"headline", "Pick photos."}, {"body", "Any folder will do."}}},
                {"starterTemplates", json::array({{{"id", "t"}, {"name", "T"}, {"presetId", "classic"}}})},
                {"featuresOff", json::array({"AdvancedPanel", "advancedpanel", "NoSuchFlag", "AdvancedPanel"})}};
}

} // namespace orvella_testing
