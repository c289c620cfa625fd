/*
 * Checks how a customer's branding is cleaned up, read from branding.json and written back.
 * Reading forgives odd values inside an object, while text that is not an object is set aside and
 * replaced by the last good copy or, without one, by empty branding. Saving stores the normalised
 * value, so a later load compares equal to normalized() rather than to what was passed in. The
 * JSON store writes on the process's lane of file writes, so a test that looks at the file itself
 * waits for that lane first.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/Branding/BrandingStore.h"
#include "Platform/Tasks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvella;
using nlohmann::json;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class BrandingStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return storage.storageFolder() / "branding.json"; }
    // Lets a test write the text and construct a store on it in one expression, so the file is in
    // place before the store exists.
    std::filesystem::path writeAndName(const std::string& text)
    {
        writeFile(file(), text);
        return file();
    }
    // Uses a new store for each text, so nothing held in memory passes from one case to the next.
    CustomerBranding loadText(const std::string& text)
    {
        writeFile(file(), text);
        return JsonBrandingStore(file()).load();
    }
    model_testing::StorageFixture storage;
};

TEST_F(BrandingStoreTest, ReadsLeniently)
{
    const std::string seventyFive(75, 'x');
    struct Case {
        const char* name;
        json body;
        std::function<void(const CustomerBranding&)> check;
    };
    // Each check looks at the fields its case is about. Corner names are trimmed and compared
    // without regard to case, but an inner space or a number is not recognised and gives the
    // bottom right.
    const Case cases[] = {
        {"capital first letters, padded name",
         {{"DisplayName", "  Rowan & Daughters \n"}, {"Overlay", {{"SizePercent", 9}, {"Enabled", true}}}},
         [](const CustomerBranding& b) {
             EXPECT_EQ(b.displayName, std::string("Rowan & Daughters"));
             EXPECT_EQ(b.overlay.sizePercent, 9);
             EXPECT_TRUE(b.overlay.enabled);
         }},
        {"long name cut to 60 characters", {{"displayName", seventyFive}},
         [](const CustomerBranding& b) { EXPECT_EQ(b.displayName, std::string(60, 'x')); }},
        {"name cut just after a space keeps no trailing space, so saving again changes nothing",
         {{"displayName", std::string(59, 'x') + " \t tail"}},
         [](const CustomerBranding& b) {
             // Cutting to 60 characters leaves 59 letters and one space, so the end has to be
             // trimmed after the cut. Otherwise normalising a second time would shorten the name
             // again.
             EXPECT_EQ(b.displayName, std::string(59, 'x'));
             EXPECT_EQ(b.normalized().displayName, b.displayName);
         }},
        {"name of combined characters counted as characters", {{"displayName", std::string(70, 'e') + "\u0301"}},
         [](const CustomerBranding& b) { EXPECT_EQ(b.displayName, std::string(60, 'e')); }},
        {"numbers clamped", {{"overlay", {{"sizePercent", 40}, {"opacity", 0}, {"marginPercent", "3"}}}},
         [](const CustomerBranding& b) {
             // 40 comes down to the upper limit of 15 and 0 goes up to the lower limit of 0.15.
             // The margin is the text "3", which is not converted to a number, so the result is 2
             // and not 3.
             EXPECT_EQ(b.overlay.sizePercent, 15);
             EXPECT_EQ(b.overlay.opacity, 0.15);
             EXPECT_EQ(b.overlay.marginPercent, 2);
         }},
        {"corners", {{"overlay", {{"corner", " TOPRIGHT "}}}},
         [](const CustomerBranding& b) { EXPECT_EQ(b.overlay.corner, OverlayCorner::topRight); }},
        {"corner lower case", {{"overlay", {{"corner", "topleft"}}}},
         [](const CustomerBranding& b) { EXPECT_EQ(b.overlay.corner, OverlayCorner::topLeft); }},
        {"corner with a space", {{"overlay", {{"corner", "Top Left"}}}},
         [](const CustomerBranding& b) { EXPECT_EQ(b.overlay.corner, OverlayCorner::bottomRight); }},
        {"corner a number", {{"overlay", {{"corner", 2}}}},
         [](const CustomerBranding& b) { EXPECT_EQ(b.overlay.corner, OverlayCorner::bottomRight); }},
        {"wrong types are absent",
         {{"version", "2"}, {"displayName", 5}, {"showOnHoldingScreen", "no"}, {"overlay", "on"}},
         [](const CustomerBranding& b) { EXPECT_EQ(b, CustomerBranding{}); }},
        {"unsafe logo dropped, blank original name dropped",
         {{"logoFile", "/etc/passwd"}, {"logoOriginalName", "   "}, {"showOnControlWindow", false}},
         [](const CustomerBranding& b) {
             EXPECT_EQ(b.logoFile, std::nullopt);
             EXPECT_EQ(b.logoOriginalName, std::nullopt);
             EXPECT_FALSE(b.showOnControlWindow);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.check(loadText(testCase.body.dump()));
    }
    // Leniency is silent: none of these bodies counts as damage, so no line is logged.
    EXPECT_TRUE(storage.logMessages().empty());
}

TEST_F(BrandingStoreTest, NotAnObjectWithoutAGoodCopyGivesNoneAndALogLine)
{
    // Valid JSON that is not an object is treated like broken JSON and like an empty file.
    for (const char* text : {"[1]", "{broken", "\"text\"", ""}) {
        SCOPED_TRACE(text);
        // Each pass has to start without leftovers: a good copy would be used in place of empty
        // branding, an earlier damaged file would push the next one to a numbered name, and old
        // log lines would spoil the count of two.
        for (const char* name : {"shell.log", "branding.json.last-good", "branding.json.damaged"})
            std::filesystem::remove(storage.storageFolder() / name);
        JsonBrandingStore store(writeAndName(text));
        EXPECT_EQ(store.load(), CustomerBranding{});
        EXPECT_EQ(store.takeRecovery(), SettingsRecovery::notRead);
        const auto messages = storage.logMessages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_TRUE(messages[0].starts_with("Branding could not be read (")) << messages[0];
        EXPECT_TRUE(messages[0].ends_with("); using none.")) << messages[0];
        EXPECT_EQ(readFile(storage.storageFolder() / "branding.json.damaged"), text);
    }
    // With neither the file nor its copy there is nothing to recover, so this is an ordinary first
    // start and not damage.
    for (const char* name : {"branding.json", "shell.log", "branding.json.last-good"})
        std::filesystem::remove(storage.storageFolder() / name);
    JsonBrandingStore store(file());
    EXPECT_EQ(store.load(), CustomerBranding{});
    EXPECT_EQ(store.takeRecovery(), SettingsRecovery::none);
    EXPECT_TRUE(storage.logMessages().empty());
}

TEST_F(BrandingStoreTest, ADamagedFileIsReadFromItsLastGoodCopy)
{
    CustomerBranding branding;
    branding.displayName = "Rowan & Daughters";
    branding.showOnControlWindow = false;
    for (const char* damaged : {"{\"displayName\": \"Row", "", "\x01\x02"}) {
        SCOPED_TRACE(damaged);
        JsonBrandingStore(file()).save(branding);
        writeFile(file(), damaged);
        JsonBrandingStore store(file());
        EXPECT_EQ(store.load(), branding.normalized());
        EXPECT_EQ(store.takeRecovery(), SettingsRecovery::restoredFromLastGoodCopy);
        // A new store reads the file afresh, which shows that recovery wrote the good content back
        // and did not just return it.
        EXPECT_EQ(JsonBrandingStore(file()).load(), branding.normalized()) << "the file is mended";
        EXPECT_TRUE(storage.logMessages()[0].ends_with("); using its last good copy."));
        // Removed so that the first line in the next pass belongs to that pass.
        std::filesystem::remove(storage.storageFolder() / "shell.log");
    }
    // Damaged files are not cleared between passes, so the three are kept as .damaged, .damaged-2
    // and .damaged-3, and the last holds the two bytes of the third pass.
    EXPECT_EQ(readFile(storage.storageFolder() / "branding.json.damaged-3"), "\x01\x02");
}

TEST(CustomerBrandingTest, OnlyAFileDirectlyInsideBrandingIsASafeLogo)
{
    // Each pair is a stored path and what is accepted of it. Outer white space is trimmed, and
    // then the path must be the lower-case folder, one slash and a plain file name. Even "..png"
    // is refused, though it is no step to a parent folder.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"branding/logo.png", "branding/logo.png"},
        {"  branding/logo.png\n", "branding/logo.png"},
        {"/branding/logo.png", std::nullopt},
        {"~/branding/logo.png", std::nullopt},
        {"branding/../config.json", std::nullopt},
        {"branding/..png", std::nullopt},
        {"branding/inner/logo.png", std::nullopt},
        {"branding/", std::nullopt},
        {"Branding/logo.png", std::nullopt},
        {"logo.png", std::nullopt},
        {"branding\\logo.png", std::nullopt},
        {"branding/c:logo.png", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.value_or("<absent>"));
        CustomerBranding branding;
        branding.logoFile = path;
        EXPECT_EQ(branding.safeLogoPath(), expected);
    }
}

TEST(CustomerBrandingTest, ContentAndResolvedName)
{
    CustomerBranding branding;
    branding.displayName = "   ";
    EXPECT_FALSE(branding.hasContent());
    // A blank name counts as no name, so the fallback passed in is used.
    EXPECT_EQ(branding.resolvedName("Orvella"), "Orvella");
    branding.logoFile = "branding/logo.png";
    EXPECT_TRUE(branding.hasContent());
    // This path lies outside the branding folder, but the name, trimmed to "Rowan", is content
    // enough by itself.
    branding.logoFile = "../logo.png";
    branding.displayName = "\n Rowan ";
    EXPECT_TRUE(branding.hasContent());
    EXPECT_EQ(branding.resolvedName("Orvella"), "Rowan");
}

TEST_F(BrandingStoreTest, SavingWritesTheNormalisedValue)
{
    CustomerBranding branding;
    branding.displayName = " Rowan ";
    branding.overlay.sizePercent = 99;
    // JSON has no form for infinity, so normalising has to replace it before the write. It becomes
    // 0.6 and is not clamped to a limit as the 99 above is.
    branding.overlay.opacity = std::numeric_limits<double>::infinity();
    JsonBrandingStore store(file());
    store.save(branding);
    // save() only queues the write; reading the file before the lane is empty could find it
    // missing.
    platform::ThreadTaskQueue::fileWrites().waitForWorkers();
    const auto written = json::parse(readFile(file()));
    // Written with capitals, which reading accepts because it ignores the case of corner names.
    EXPECT_EQ(written["overlay"]["corner"], "BottomRight");
    EXPECT_EQ(written["overlay"]["sizePercent"], 15);
    EXPECT_EQ(written["overlay"]["opacity"], 0.6);
    EXPECT_EQ(written["displayName"], "Rowan");
    // An absent value leaves its key out altogether; it is not written as null.
    EXPECT_FALSE(written.contains("logoFile"));
    EXPECT_FALSE(written.contains("logoOriginalName"));
    EXPECT_EQ(store.load(), branding.normalized());

    std::filesystem::remove(file());
    // A folder that is not empty cannot be replaced by renaming a file over it, so this save must
    // fail.
    std::filesystem::create_directories(file() / "in-the-way");
    store.save(branding);
    platform::ThreadTaskQueue::fileWrites().waitForWorkers();
    const auto messages = storage.logMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Branding could not be saved: ")) << messages[0];
}

// The store in memory normalises on saving just as the JSON store does, so code tested against it
// sees the same values.
TEST(InMemoryBrandingStoreTest, SavesTheNormalisedValue)
{
    InMemoryBrandingStore store;
    CustomerBranding branding;
    branding.displayName = "  Rowan ";
    store.save(branding);
    EXPECT_EQ(store.load().displayName, std::string("Rowan"));
    EXPECT_EQ(store.saveCount(), 1);
}

} // namespace
