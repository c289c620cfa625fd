#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <QColor>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace orvella {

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

ShellFeatureFlags allFeatureFlags();

// The product identity a shell gives the main program, with the controls it leaves on. Made once
// at launch from the active shell by the program's start-up, which hands it to the views and
// models that read it; only read afterwards, on the main thread.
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
    // The flags still enabled: all of them unless the shell switched some off.
    ShellFeatureFlags enabledFeatures = allFeatureFlags();

    bool operator==(const BrandProfile&) const = default;

    static QColor defaultAccent() { return QColor::fromRgb(200, 161, 90); }
    bool isFeatureEnabled(ShellFeatureFlag flag) const { return enabledFeatures.contains(flag); }
};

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
