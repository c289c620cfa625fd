/*
 * Checks how a branding shell on disk becomes the profile the program starts with. The tests write
 * manifests, icons and the file naming the active shell into a temporary resources folder, then
 * either apply the shell as a launch does or call one step alone: decoding, choosing the name,
 * loading, parsing the accent or finding the icon. A manifest is taken whole or not at all, and
 * the built-in profile takes over when none can be used.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/ProgramResources.h"
#include "Orvella/Model/Branding/ShellManifest.h"
#include "Orvella/HarbourShell.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace orvella;
using nlohmann::json;
using orvella_testing::harbourShell;
using testing_support::writeFile;

namespace {

// Starts without a Shells folder; each test creates just the parts it needs, so an absent file or
// folder is a case in itself.
class ShellFixture : public ::testing::Test {
protected:
    std::filesystem::path shells() const { return storage.root() / "Resources" / "Shells"; }
    void writeShell(const std::string& name, const std::string& body) const
    {
        std::filesystem::create_directories(shells() / name);
        writeFile(shells() / name / "shell.json", body);
    }
    BrandProfile applyAtLaunch() const { return BundledShell::applyAtLaunch(storage.root() / "Resources"); }

    model_testing::StorageFixture storage;
};

TEST_F(ShellFixture, AppliesTheActiveShellWhole)
{
    writeShell("harbour", harbourShell().dump());
    // The content is no image on purpose: the icon is found by its file name and is not decoded
    // here.
    writeFile(shells() / "harbour" / "brand.png", "not really a picture");
    writeFile(shells() / "active-shell.txt", "  harbour\n");
    const BrandProfile profile = applyAtLaunch();
    EXPECT_EQ(profile.name, "Harbour Light");
    EXPECT_EQ(profile.storageFolderName, "HarbourLight");
    // Stays the built-in name although the shell sets its own storage folder name.
    EXPECT_EQ(profile.defaultsSuiteName, std::string(BrandProfile::builtInDefaultsSuiteName));
    EXPECT_EQ(profile.accent, QColor::fromRgb(0x33, 0x66, 0x99));
    EXPECT_EQ(profile.iconURL, shells() / "harbour" / "brand.png");
    EXPECT_EQ(profile.holdingLine, "The service begins soon");
    EXPECT_EQ(profile.onboardingHeadline, "Pick photos.");
    EXPECT_EQ(profile.onboardingBody, "Any folder will do.");
    EXPECT_EQ(profile.defaultPresetId, "classic");
    EXPECT_EQ(profile.defaultTimings, (std::map<std::string, double>{{"classic", 10}, {"memory-table", 4.5}}));
    // Only the exact name switches a flag off; an unknown or lower-case name is ignored.
    auto expected = allFeatureFlags();
    // Starts from the full set and removes one flag, so a flag added later is expected to be on
    // for this shell.
    expected.erase(ShellFeatureFlag::advancedPanel);
    EXPECT_EQ(profile.enabledFeatures, expected);
    EXPECT_FALSE(profile.isFeatureEnabled(ShellFeatureFlag::advancedPanel));
}

TEST_F(ShellFixture, AManifestThatFailsAnyCheckIsIgnoredWhole)
{
    struct Case {
        std::string name;
        std::function<void(json&)> change;
    };
    std::vector<Case> cases;
    // Kept in a named variable because items() refers to the json object, which must live as long
    // as the loop.
    const auto complete = harbourShell();
    // One case for each top-level key of the sample manifest, so a key added to the sample is
    // tested as required without further work here.
    for (const auto& [key, value] : complete.items()) {
        // An own copy for the lambda, which runs long after this loop has moved on.
        const std::string missing = key;
        cases.push_back({"missing " + missing, [missing](json& m) { m.erase(missing); }});
    }
    // Each entry spoils one thing in an otherwise complete manifest, nested values included. The
    // last one shows that keys are matched with their exact case.
    const Case typed[] = {
        {"product name a number", [](json& m) { m["productName"] = 7; }},
        {"product name null", [](json& m) { m["productName"] = nullptr; }},
        {"timings a list", [](json& m) { m["defaultTimings"] = json::array({8}); }},
        {"timing a text", [](json& m) { m["defaultTimings"]["classic"] = "8"; }},
        {"onboarding without body", [](json& m) { m["onboarding"].erase("body"); }},
        {"template without presetId", [](json& m) { m["starterTemplates"][0].erase("presetId"); }},
        {"features off holds a number", [](json& m) { m["featuresOff"].push_back(1); }},
        {"key in another case", [](json& m) { m["ProductName"] = m["productName"]; m.erase("productName"); }},
    };
    cases.insert(cases.end(), std::begin(typed), std::end(typed));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh manifest for each case, so that changes do not add up.
        auto manifest = harbourShell();
        testCase.change(manifest);
        EXPECT_EQ(ShellManifest::decode(manifest.dump()), std::nullopt);
    }
    // The first two are not JSON; the last two are valid JSON but not an object. All give an empty
    // result instead of an exception.
    for (const char* text : {"", "not json", "[]", "\"text\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ShellManifest::decode(text), std::nullopt);
    }
    // The unchanged sample decodes, which shows that the rejections above come from the single
    // change made in each case.
    ASSERT_TRUE(ShellManifest::decode(harbourShell().dump()));

    auto lacking = harbourShell();
    lacking.erase("starterTemplates");
    // Written as the default shell because no active-shell file exists here. Its name and
    // switched-off feature must both be absent from the profile, since nothing is taken from a
    // rejected manifest.
    writeShell("default", lacking.dump());
    const BrandProfile profile = applyAtLaunch();
    EXPECT_EQ(profile.name, "Orvella");
    EXPECT_EQ(profile.enabledFeatures, allFeatureFlags());
}

TEST_F(ShellFixture, ActiveNameFallsBackToDefault)
{
    writeShell("harbour", harbourShell().dump());
    // A folder alone does not make a shell; without shell.json the name falls back to default.
    std::filesystem::create_directories(shells() / "empty");
    struct Case {
        const char* name;
        std::optional<std::string> activeText;
        std::string expected;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "default"},
        {"blank", " \n\t", "default"},
        {"padded", "  harbour\n", "harbour"},
        {"folder without manifest", "empty", "default"},
        {"no such folder", "elsewhere", "default"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clears the previous case's file. Removing a file that does not exist is no error, so the
        // first round passes too.
        std::filesystem::remove(shells() / "active-shell.txt");
        if (testCase.activeText)
            writeFile(shells() / "active-shell.txt", *testCase.activeText);
        EXPECT_EQ(BundledShell::activeName(shells()), testCase.expected);
    }
}

TEST_F(ShellFixture, WithoutDefaultManifestTheBuiltInOneIsUsedAndTheIconLookedUpInDefault)
{
    std::filesystem::create_directories(shells() / "default");
    writeFile(shells() / "default" / "icon.svg", "<svg/>");
    writeFile(shells() / "active-shell.txt", "missing");
    // The active name points to no folder and default has no manifest, so the built-in manifest
    // comes back together with the default folder, where the icon is then searched.
    const auto [manifest, folder] = ShellManifest::load(shells());
    EXPECT_EQ(manifest, ShellManifest{});
    EXPECT_EQ(folder, shells() / "default");
    const BrandProfile profile = applyAtLaunch();
    EXPECT_EQ(profile.iconURL, shells() / "default" / "icon.svg");
    EXPECT_EQ(profile.name, "Orvella");
}

TEST_F(ShellFixture, NoShellsFolderGivesTheBuiltInProfileWithEveryFeature)
{
    const BrandProfile profile = applyAtLaunch();
    EXPECT_EQ(profile, BrandProfile{});
    EXPECT_EQ(profile.name, "Orvella");
    EXPECT_EQ(profile.enabledFeatures, allFeatureFlags());
}

// An empty text is present and of the right type, so the manifest is accepted and the name does
// not fall back to the built-in one.
TEST_F(ShellFixture, EmptyProductNameIsAppliedAsIs)
{
    auto manifest = harbourShell();
    manifest["productName"] = "";
    writeShell("default", manifest.dump());
    EXPECT_EQ(applyAtLaunch().name, "");
}

TEST(ShellAccentTest, SixHexDigitsWithOneOptionalNumberSign)
{
    // The fallback equals C8A15A (200, 161, 90), so rows with those digits look the same whether
    // parsed or refused. The row with #102030, giving 16, 32, 48, shows that the digits are really
    // read.
    const QColor fallback = QColor::fromRgb(200, 161, 90);
    const std::pair<const char*, QColor> cases[] = {
        {"#c8a15a", fallback},      {"C8A15A", fallback},          {"  #C8A15A \n", fallback},
        {"#102030", QColor::fromRgb(16, 32, 48)}, {"#FFF", fallback}, {"##C8A15A", fallback},
        {"#C8A15AFF", fallback},    {"#GGGGGG", fallback},         {"", fallback},
    };
    for (const auto& [text, colour] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ShellManifest::parseAccent(text), colour);
    }
    EXPECT_EQ(ShellManifest::parseAccent("#102030"), QColor::fromRgb(16, 32, 48));
}

TEST_F(ShellFixture, IconIsAPngOrSvgWithTheBaseName)
{
    const auto folder = shells() / "x";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(BundledShell::iconURL("brand.png", folder), std::nullopt);
    writeFile(folder / "brand.svg", "<svg/>");
    EXPECT_EQ(BundledShell::iconURL("brand.png", folder), folder / "brand.svg");
    // Both files exist from here on, and the PNG is preferred. The extension asked for does not
    // matter: brand.icns also leads to brand.png.
    writeFile(folder / "brand.png", "png");
    EXPECT_EQ(BundledShell::iconURL("brand.icns", folder), folder / "brand.png");
    writeFile(folder / "icon.png", "png");
    EXPECT_EQ(BundledShell::iconURL("icon.ico", folder), folder / "icon.png");
    // Directory parts of the name are dropped, so the search stays inside the shell's folder.
    EXPECT_EQ(BundledShell::iconURL("../../icon.ico", folder), folder / "icon.png");
}

TEST_F(ShellFixture, ResourcesAreFoundBesideTheExecutableOrInTheInstalledTree)
{
    // In the build tree Shells lies right beside the executable; in the installed tree the
    // resources are reached from bin through its sibling share/orvella.
    const auto buildTree = storage.root() / "build" / "Orvella";
    std::filesystem::create_directories(buildTree / "Shells");
    EXPECT_EQ(ProgramResources::folder(buildTree), buildTree);

    const auto installed = storage.root() / "prefix";
    std::filesystem::create_directories(installed / "bin");
    std::filesystem::create_directories(installed / "share" / "orvella" / "Shells");
    EXPECT_EQ(ProgramResources::folder(installed / "bin"), installed / "share" / "orvella");
    EXPECT_FALSE(ProgramResources::executableFolder().empty());
}

} // namespace
