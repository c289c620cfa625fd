#include "Player/PlayerPayload.h"
#include "Player/Views/PlayerAppDelegate.h"

#include "Platform/ExecutableLocation.h"
#include "Platform/KeyValueStore.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    // Started through the payload's own loader: the program's file is found from its mapping.
    const auto program = platform::executablePath();
    player::PlayerPayload::prepareProcess(program);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The player's preferences never share the main program's on one computer.
    platform::KeyValueStore::setProgramName("Tavrel");

    const char* named = std::getenv(player::PlayerPayload::locationVariable);
    const auto location = player::PlayerPayload::applicationLocation(
        program, named ? std::optional<std::string>(named) : std::nullopt);
    player::PlayerAppDelegate delegate({location, {}});
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.launch(); });
    return QApplication::exec();
}
