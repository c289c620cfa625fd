#include "Player/Views/PlayerAppDelegate.h"

#include "Platform/ExecutableLocation.h"
#include "Platform/KeyValueStore.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>

int main(int argc, char** argv)
{
    const auto program = platform::executablePath();
    // Inside the payload the program sits in "bin" beside "plugins". Only the payload's own
    // plugins may load: a system's Qt plugins belong to another Qt.
    const auto plugins = program.parent_path().parent_path() / "plugins";
    std::error_code error;
    if (program.parent_path().filename() == "bin" && std::filesystem::is_directory(plugins, error))
        QCoreApplication::setLibraryPaths({QString::fromStdString(plugins.string())});

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The player's preferences never share the main program's on one computer.
    platform::KeyValueStore::setProgramName("Tavrel");

    player::PlayerAppDelegate delegate({player::PlayerAppDelegate::applicationLocation(program), {}});
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.launch(); });
    return QApplication::exec();
}
