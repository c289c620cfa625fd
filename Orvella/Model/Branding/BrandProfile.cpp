#include "Orvella/Model/Branding/BrandProfile.h"

namespace orvella {

namespace {
BrandProfile& currentProfile()
{
    static BrandProfile profile;
    return profile;
}

ShellFeatureFlags& enabledFlags()
{
    static ShellFeatureFlags flags = allFeatureFlags();
    return flags;
}
} // namespace

const BrandProfile& BrandProfile::current() { return currentProfile(); }

void BrandProfile::setCurrent(BrandProfile profile) { currentProfile() = std::move(profile); }

ShellFeatureFlags allFeatureFlags()
{
    const auto cases = engine::allCases<ShellFeatureFlag>();
    return {cases.begin(), cases.end()};
}

const ShellFeatureFlags& enabledFeatureFlags() { return enabledFlags(); }

void setEnabledFeatureFlags(ShellFeatureFlags flags) { enabledFlags() = std::move(flags); }

bool isFeatureEnabled(ShellFeatureFlag flag) { return enabledFlags().contains(flag); }

} // namespace orvella
