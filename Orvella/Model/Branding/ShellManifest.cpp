/*
 * Finds the active shell, reads its manifest and turns it into the brand profile the program
 * starts with. applyAtLaunch() drives the chain: load() asks activeName() for the folder and
 * decodes the manifest there, then apply() fills the profile and may set the window icon. Missing
 * or malformed input leads to defaults at each stage instead of an error for the caller. The icon
 * can only be set once a QGuiApplication exists, so the call has to come after that.
 */
#include "Orvella/Model/Branding/ShellManifest.h"

#include "Platform/Text.h"
#include "Platform/AtomicFile.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <nlohmann/json.hpp>

namespace orvella {

namespace {
using nlohmann::json;

// Shell files are a few kilobytes; anything larger is not a shell.
constexpr std::size_t maxShellFileBytes = 1 << 20;

// Thrown by the lookup helpers and caught in decode(), so a bad field at any depth ends the
// decoding without passing results back by hand.
class ShellDecodingError {};

// The reference points into the given object, which must outlive it.
const json& member(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw ShellDecodingError{};
    return *found;
}

std::string string(const json& object, const char* key)
{
    const auto& value = member(object, key);
    if (!value.is_string())
        throw ShellDecodingError{};
    return value.get<std::string>();
}

// The type must match exactly. Numbers are checked separately in decode(), because JSON numbers
// have several types here and any of them will do.
const json& typed(const json& object, const char* key, json::value_t type)
{
    const auto& value = member(object, key);
    if (value.type() != type)
        throw ShellDecodingError{};
    return value;
}

std::optional<std::string> readText(const std::filesystem::path& file)
{
    std::string text;
    // A returned error counts as true, so this branch is the failure. An empty file is a success
    // with empty text.
    if (platform::readFileBounded(file, maxShellFileBytes, text))
        return std::nullopt;
    return text;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<ShellManifest> ShellManifest::decode(std::string_view text)
{
    // With exceptions switched off, malformed text gives a discarded value, which is not an object
    // and ends at the next test.
    const auto document = json::parse(text, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    // All or nothing: every key read below is required, and one missing or mistyped value discards
    // the whole manifest. Keys that are not read are ignored.
    try {
        ShellManifest manifest;
        manifest.id = string(document, "id");
        manifest.productName = string(document, "productName");
        manifest.storageFolderName = string(document, "storageFolderName");
        manifest.accentColor = string(document, "accentColor");
        manifest.iconFile = string(document, "iconFile");
        manifest.holdingLine = string(document, "holdingLine");
        manifest.defaultPresetId = string(document, "defaultPresetId");
        for (const auto& [key, value] : typed(document, "defaultTimings", json::value_t::object).items()) {
            if (!value.is_number())
                throw ShellDecodingError{};
            manifest.defaultTimings[key] = value.get<double>();
        }
        const auto& onboarding = typed(document, "onboarding", json::value_t::object);
        manifest.onboarding = {string(onboarding, "headline"), string(onboarding, "body")};
        for (const auto& entry : typed(document, "starterTemplates", json::value_t::array)) {
            if (!entry.is_object())
                throw ShellDecodingError{};
            manifest.starterTemplates.push_back({string(entry, "id"), string(entry, "name"), string(entry, "presetId")});
        }
        for (const auto& entry : typed(document, "featuresOff", json::value_t::array)) {
            if (!entry.is_string())
                throw ShellDecodingError{};
            // Names are not checked against the known features here; apply() skips the ones it
            // does not recognise.
            manifest.featuresOff.push_back(entry.get<std::string>());
        }
        return manifest;
    } catch (const ShellDecodingError&) {
        return std::nullopt;
    }
}

std::pair<ShellManifest, std::filesystem::path> ShellManifest::load(const std::filesystem::path& shellsFolder)
{
    const auto folder = shellsFolder / BundledShell::activeName(shellsFolder);
    std::optional<ShellManifest> manifest;
    if (const auto text = readText(folder / BundledShell::manifestFileName); text && !text->empty())
        manifest = decode(*text);
    // The folder is returned even when the manifest falls back to defaults, so the icon is still
    // looked up there.
    return {manifest.value_or(ShellManifest{}), folder};
}

BrandProfile ShellManifest::apply(const ShellManifest& manifest, const std::filesystem::path& shellFolder)
{
    BrandProfile profile;
    profile.name = manifest.productName;
    profile.storageFolderName = manifest.storageFolderName;
    profile.accent = parseAccent(manifest.accentColor);
    profile.iconURL = BundledShell::iconURL(manifest.iconFile, shellFolder);
    profile.holdingLine = manifest.holdingLine;
    profile.onboardingHeadline = manifest.onboarding.headline;
    profile.onboardingBody = manifest.onboarding.body;
    profile.defaultPresetId = manifest.defaultPresetId;
    profile.defaultTimings = manifest.defaultTimings;
    // A fresh profile starts with its own set of features and the manifest can only take some
    // away. Listing a name twice does no harm.
    for (const auto& name : manifest.featuresOff) {
        if (const auto flag = engine::fromEnumText<ShellFeatureFlag>(name))
            profile.enabledFeatures.erase(*flag);
    }

    // qGuiApp is null before the application object exists; the profile then still carries the
    // icon path. The canRead() test keeps the current window icon when the file is no readable
    // image.
    if (profile.iconURL && qGuiApp) {
        const QString path = QString::fromStdString(profile.iconURL->string());
        if (QImageReader(path).canRead())
            QGuiApplication::setWindowIcon(QIcon(path));
    }
    return profile;
}

QColor ShellManifest::parseAccent(std::string_view text)
{
    auto digits = platform::Text::trimWhitespaceAndNewlines(text);
    if (digits.starts_with('#'))
        digits.remove_prefix(1);
    // Only the six-digit form is accepted, with or without one "#". A short form such as "#fff"
    // gives the default accent.
    if (digits.size() != 6)
        return BrandProfile::defaultAccent();
    unsigned value = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return BrandProfile::defaultAccent();
        // Each digit moves the earlier ones up by four bits, so six fill 24. "#1E90FF" ends as
        // 0x1E90FF, which splits into red 30, green 144 and blue 255.
        value = (value << 4) | static_cast<unsigned>(digit);
    }
    return QColor::fromRgb(static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255),
                           static_cast<int>(value & 255));
}

namespace BundledShell {

BrandProfile applyAtLaunch(const std::filesystem::path& resourceFolder)
{
    const auto shells = resourceFolder / shellsFolderName;
    std::error_code error;
    // No shells folder means an untouched default profile. If the folder exists but its manifest
    // is unusable, apply() still runs, and the values come from a default ShellManifest instead.
    if (!std::filesystem::is_directory(shells, error))
        return {};
    const auto [manifest, folder] = ShellManifest::load(shells);
    return ShellManifest::apply(manifest, folder);
}

std::string activeName(const std::filesystem::path& shellsFolder)
{
    const auto text = readText(shellsFolder / activeShellFileName);
    if (!text)
        return defaultShellName;
    const std::string name(platform::Text::trimWhitespaceAndNewlines(*text));
    if (name.empty())
        return defaultShellName;
    std::error_code error;
    // A name counts only if its folder holds a manifest, so a stale or mistyped entry selects the
    // default shell. That default is not checked here; load() copes if its manifest is missing.
    if (!std::filesystem::exists(shellsFolder / name / manifestFileName, error))
        return defaultShellName;
    return name;
}

std::optional<std::filesystem::path> iconURL(std::string_view iconFile, const std::filesystem::path& shellFolder)
{
    // Only the bare name is kept: "art/logo.ico" looks for "logo.png" and then "logo.svg" directly
    // in the shell folder.
    const auto stem = std::filesystem::path(iconFile).filename().stem();
    for (const char* extension : {".png", ".svg"}) {
        auto candidate = shellFolder / stem;
        // Appending keeps dots in the name: "logo.v2" becomes "logo.v2.png", where
        // replace_extension() would give "logo.png".
        candidate += extension;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

} // namespace BundledShell

} // namespace orvella
