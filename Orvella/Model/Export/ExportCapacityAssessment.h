#pragma once

#include "DisplayEngine/Bundle/BundleDestination.h"
#include "DisplayEngine/Bundle/BundleSizeEstimator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvella {

enum class ExportCapacitySeverity : std::uint8_t { ok = 0, warning = 1, blocked = 2 };

// Whether the chosen destination can take the bundle, with the sentences the export sheet
// shows under it. A pure function of the estimate and the destination facts.
struct ExportCapacityAssessment {
    static constexpr std::int64_t testedItemCount = 20'000;

    ExportCapacitySeverity severity = ExportCapacitySeverity::ok;
    std::vector<std::string> messages;

    bool operator==(const ExportCapacityAssessment&) const = default;

    static const ExportCapacityAssessment& ok();
    static ExportCapacityAssessment assess(const engine::BundleSizeEstimate& estimate,
                                           const engine::BundleDestinationInfo& destination);
};

} // namespace orvella
