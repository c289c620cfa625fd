#include "Player/PlayerPayload.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace player;
using testing_support::TempDir;
namespace fs = std::filesystem;

TEST(PlayerPayload, ThePlayersPlaceIsTheLaunchersWordOrTheFolderAroundItsProgram)
{
    TempDir folder;
    const auto payload = folder / "stick" / "Service" / "Tavrel";
    fs::create_directories(payload / "bin");
    fs::create_directories(payload / "plugins");
    const auto copy = folder / "cache" / "payload-1" / "bin" / "Tavrel";
    struct Case {
        const char* name;
        fs::path program;
        std::optional<std::string> named;
        fs::path location;
    };
    const Case cases[] = {
        {"in its payload", payload / "bin" / "Tavrel", std::nullopt, payload},
        {"a copy named its real folder", copy, payload.string(), payload},
        {"a relative name is not trusted", payload / "bin" / "Tavrel", "Tavrel", payload},
        {"a name that is no folder", payload / "bin" / "Tavrel", (folder / "absent").string(), payload},
        {"a program outside any payload", folder / "build" / "Tavrel", std::nullopt, folder / "build" / "Tavrel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayerPayload::applicationLocation(c.program, c.named), c.location);
    }
    EXPECT_EQ(PlayerPayload::payloadFolder(payload / "bin" / "Tavrel"), payload);
    EXPECT_FALSE(PlayerPayload::payloadFolder(folder / "build" / "Tavrel"));
}

TEST(PlayerPayload, APayloadsProgramUsesItsOwnFontsAndPluginsAndDrawsInSoftware)
{
    TempDir folder;
    const auto payload = folder / "Tavrel";
    fs::create_directories(payload / "bin");
    fs::create_directories(payload / "plugins");
    testing_support::writeFile(payload / "fonts" / "fonts.conf", "<fontconfig/>");
    const auto savedPaths = QCoreApplication::libraryPaths();
    ::unsetenv("FONTCONFIG_FILE");
    ::unsetenv("QT_XCB_GL_INTEGRATION");

    PlayerPayload::prepareProcess(folder / "build" / "Tavrel");
    EXPECT_FALSE(std::getenv("FONTCONFIG_FILE")) << "a program outside a payload keeps the computer's setup";
    EXPECT_EQ(QCoreApplication::libraryPaths(), savedPaths);

    PlayerPayload::prepareProcess(payload / "bin" / "Tavrel");
    ASSERT_TRUE(std::getenv("FONTCONFIG_FILE"));
    EXPECT_EQ(fs::path(std::getenv("FONTCONFIG_FILE")), payload / "fonts" / "fonts.conf");
    ASSERT_TRUE(std::getenv("QT_XCB_GL_INTEGRATION"));
    EXPECT_STREQ(std::getenv("QT_XCB_GL_INTEGRATION"), "none");
    EXPECT_EQ(QCoreApplication::libraryPaths(), QStringList{QString::fromStdString((payload / "plugins").string())});

    QCoreApplication::setLibraryPaths(savedPaths);
    ::unsetenv("FONTCONFIG_FILE");
    ::unsetenv("QT_XCB_GL_INTEGRATION");
}
