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

// Byte sizes in steps of 1024 (B, KB, MB, GB). The decimal point is always "." whatever the
// locale, so the sentences read the same on every computer of a home.
namespace ByteCountText {
std::string format(std::int64_t bytes);
} // namespace ByteCountText

// A count grouped as the user's locale groups numbers ("20,000" in English, "20.000" in German).
namespace CountText {
std::string format(std::int64_t count);
} // namespace CountText

} // namespace orvella
