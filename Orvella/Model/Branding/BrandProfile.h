#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <QColor>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace orvella {

// The product identity a shell gives the main program. Filled once at launch from the active
// shell and only read afterwards, on the main thread.
struct BrandProfile {
    static constexpr const char* builtInDefaultsSuiteName = "com.orvella.Orvella.shell";

    std::string name = "Orvella";
    std::string storageFolderName = "Orvella";
    std::optional<std::string> defaultsSuiteName = std::string(builtInDefaultsSuiteName);
    QColor accent = defaultAccent();
    std::optional<std::filesystem::path> iconURL;
    std::string holdingLine = "Waiting for photos";
    std::string onboardingHeadline = "Choose the photos for this service.";
    std::string onboardingBody = "Pick the folder the family's photos are in. Everything inside it, including folders "
                                 "inside it, will be shown.";
    std::string defaultPresetId = "photo-wall";
    std::map<std::string, double> defaultTimings;

    bool operator==(const BrandProfile&) const = default;

    static QColor defaultAccent() { return QColor::fromRgb(200, 161, 90); }

    static const BrandProfile& current();
    static void setCurrent(BrandProfile profile);
};

// Optional controls a shell can switch off.
enum class ShellFeatureFlag {
    addAnotherFolder,
    removePhotosButton,
    includeVideosToggle,
    multiDisplayToggle,
    advancedPanel,
    autoStartToggle,
};

using ShellFeatureFlags = std::set<ShellFeatureFlag>;

// The flags still enabled: all of them until a shell is applied.
const ShellFeatureFlags& enabledFeatureFlags();
void setEnabledFeatureFlags(ShellFeatureFlags flags);
bool isFeatureEnabled(ShellFeatureFlag flag);
ShellFeatureFlags allFeatureFlags();

} // namespace orvella

template <>
struct engine::EnumTexts<orvella::ShellFeatureFlag> {
    static constexpr EnumTextTable<orvella::ShellFeatureFlag, 6> table{{
        {orvella::ShellFeatureFlag::addAnotherFolder, "AddAnotherFolder"},
        {orvella::ShellFeatureFlag::removePhotosButton, "RemovePhotosButton"},
        {orvella::ShellFeatureFlag::includeVideosToggle, "IncludeVideosToggle"},
        {orvella::ShellFeatureFlag::multiDisplayToggle, "MultiDisplayToggle"},
        {orvella::ShellFeatureFlag::advancedPanel, "AdvancedPanel"},
        {orvella::ShellFeatureFlag::autoStartToggle, "AutoStartToggle"},
    }};
};
