#include "ModelTestSupport.h"

#include "Orvella/Model/AutoStart.h"

#include <gtest/gtest.h>

using namespace orvella;

namespace {

// Counts the calls and moves to a scripted status. The status changes even when an error is
// returned, so a test can combine a reported failure with any resulting state.
class RecordingLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return current; }
    std::optional<std::string> registerItem() override
    {
        ++registers;
        current = afterRegister;
        return registerError;
    }
    std::optional<std::string> unregisterItem() override
    {
        ++unregisters;
        current = LoginItemStatus::notRegistered;
        return unregisterError;
    }
    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus afterRegister = LoginItemStatus::enabled;
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    int registers = 0;
    int unregisters = 0;
};

TEST(AutoStartServiceTest, FollowsTheItemsStatus)
{
    model_testing::StorageFixture storage;
    auto item = std::make_shared<RecordingLoginItem>();
    AutoStartService service(item);
    EXPECT_TRUE(service.setEnabled(true));
    EXPECT_TRUE(service.setEnabled(true));
    EXPECT_EQ(item->registers, 1) << "an enabled item is not registered again";

    EXPECT_FALSE(service.setEnabled(false));
    EXPECT_FALSE(service.setEnabled(false));
    EXPECT_EQ(item->unregisters, 2) << "off always asks to unregister";

    // The item was left unregistered above, so this call registers again, and now both meets an
    // error and ends short of enabled. The exact comparison below also shows that the earlier
    // calls logged nothing.
    item->afterRegister = LoginItemStatus::requiresApproval;
    item->registerError = "needs approval";
    EXPECT_FALSE(service.setEnabled(true));
    EXPECT_EQ(storage.logMessages(), std::vector<std::string>{"Cannot change auto-start: needs approval"});
}

TEST(NoAutoStartTest, PretendsOrRefuses)
{
    NoAutoStart accepting;
    EXPECT_TRUE(accepting.setEnabled(true));
    EXPECT_FALSE(accepting.setEnabled(false));
    NoAutoStart refusing(true, true);
    EXPECT_TRUE(refusing.setEnabled(false));
    EXPECT_TRUE(refusing.setEnabled(true));
}

TEST(XdgAutostartTest, WritesAQuotedEntryAndCountsOnlyItsOwnVisibleEntry)
{
    model_testing::StorageFixture storage;
    // One path carries a space, an apostrophe, double quotes, a dollar sign and a percent sign, so
    // a single entry exercises each kind of escaping.
    const std::filesystem::path program = "/opt/Funeral Home's \"Orvella\"/bin/Orvella $1 100%";
    XdgAutostartEntry entry("Harbour Light", program, platform::FixedStorageLocations(storage.root()));
    EXPECT_EQ(entry.file(), storage.root() / "config" / "autostart" / "com.orvella.Orvella.desktop");
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered);

    // The service gets its own copy of the entry. The two share just the file, so entry.status()
    // below has to find the answer on disk.
    AutoStartService service(std::make_shared<XdgAutostartEntry>(entry));
    EXPECT_TRUE(service.setEnabled(true));
    const auto contents = testing_support::readFile(entry.file());
    // Two layers of escaping meet here: quoting puts a backslash before the inner quote and the
    // dollar, then the desktop file's string rules double that backslash. The percent is doubled
    // because a single one would start a field code.
    EXPECT_NE(contents.find("Exec=\"/opt/Funeral Home's \\\\\"Orvella\\\\\"/bin/Orvella \\\\$1 100%%\"\n"),
              std::string::npos)
        << contents;
    EXPECT_NE(contents.find("Name=Harbour Light\n"), std::string::npos);
    EXPECT_EQ(entry.status(), LoginItemStatus::enabled);

    const std::pair<const char*, std::string> cases[] = {
        {"plain path needs no quotes", "/usr/bin/orvella"},
        {"backslash", "/a\\b"},
        {"back quote", "/a`b"},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        const auto quoted = XdgAutostartEntry::quotedExecArgument(path);
        if (path == "/usr/bin/orvella")
            EXPECT_EQ(quoted, path);
        else
            EXPECT_TRUE(quoted.starts_with("\"")) << quoted;
    }
    // One backslash becomes two by quoting and four by the string rules.
    EXPECT_EQ(XdgAutostartEntry::quotedExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");

    testing_support::writeFile(entry.file(), contents + "Hidden=true\n");
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered) << "a hidden entry is off";
    testing_support::writeFile(entry.file(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered) << "another program's entry is not ours";

    // Turning off removes the file whatever entry it holds at that moment; a second time there is
    // no file, and that is not logged as an error.
    EXPECT_FALSE(service.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(entry.file()));
    EXPECT_FALSE(service.setEnabled(false));
    EXPECT_TRUE(storage.logMessages().empty());
}

} // namespace
