#pragma once

#include "Orvella/Model/Branding/BrandProfile.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvella {

struct OnboardingCopy {
    std::string headline;
    std::string body;
    bool operator==(const OnboardingCopy&) const = default;
};

struct StarterTemplate {
    std::string id;
    std::string name;
    std::string presetId;
    bool operator==(const StarterTemplate&) const = default;
};

// "shell.json": used whole or not at all, since only shells write it.
struct ShellManifest {
    std::string id = "default";
    std::string productName = "Orvella";
    std::string storageFolderName = "Orvella";
    std::string accentColor = "#C8A15A";
    std::string iconFile = "icon.ico";
    std::string holdingLine = "Waiting for photos";
    std::string defaultPresetId = "photo-wall";
    std::map<std::string, double> defaultTimings;
    OnboardingCopy onboarding{BrandProfile().onboardingHeadline, BrandProfile().onboardingBody};
    std::vector<StarterTemplate> starterTemplates;
    std::vector<std::string> featuresOff;

    bool operator==(const ShellManifest&) const = default;

    // Every key present with its type (exact names); nothing for anything else.
    static std::optional<ShellManifest> decode(std::string_view json);
    // The active shell's manifest (the built-in one when its file cannot be used) and its folder.
    static std::pair<ShellManifest, std::filesystem::path> load(const std::filesystem::path& shellsFolder);
    // The brand profile it gives, with the flags it leaves enabled; sets the program's icon when
    // one loads.
    static BrandProfile apply(const ShellManifest& manifest, const std::filesystem::path& shellFolder);
    // "#RRGGBB" (one optional "#", surrounding white space ignored); anything else the default.
    static QColor parseAccent(std::string_view text);
};

namespace BundledShell {
inline constexpr const char* shellsFolderName = "Shells";
inline constexpr const char* activeShellFileName = "active-shell.txt";
inline constexpr const char* manifestFileName = "shell.json";
inline constexpr const char* defaultShellName = "default";

// Reads the active shell from the program's resources once, before anything else starts, and
// gives its profile; with no "Shells" folder the built-in one.
BrandProfile applyAtLaunch(const std::filesystem::path& resourceFolder);
std::string activeName(const std::filesystem::path& shellsFolder);
// A PNG, else an SVG, with the icon file's base name inside the shell folder.
std::optional<std::filesystem::path> iconURL(std::string_view iconFile, const std::filesystem::path& shellFolder);
} // namespace BundledShell

} // namespace orvella
