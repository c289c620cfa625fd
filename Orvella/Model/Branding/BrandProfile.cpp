/*
 * Builds the full flag set that a default-made profile starts with.
 */
#include "Orvella/Model/Branding/BrandProfile.h"

namespace orvella {

ShellFeatureFlags allFeatureFlags()
{
    const auto cases = engine::allCases<ShellFeatureFlag>();
    return {cases.begin(), cases.end()};
}

} // namespace orvella
