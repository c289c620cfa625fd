#pragma once

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "support/InstalledPreferences.h"

#include <memory>

namespace testing_support {

// The walls' settings the managers and views of a test program share, read from the preferences
// in place when first asked and saved to those in place at each change; kept until the process
// ends, as a program's are.
inline engine::CollageSlideshowSettingsStore& processCollageSettings()
{
    static auto* settings = new engine::CollageSlideshowSettingsStore(std::make_shared<InstalledPreferences>());
    return *settings;
}

} // namespace testing_support
