#include "Player/PlayerPayload.h"
#include "Player/Views/PlayerAppDelegate.h"
#include "Player/Views/PlayerHeartbeat.h"

#include "Platform/DisplayConnection.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/ExecutableLocation.h"
#include "Platform/KeyValueStore.h"
#include "Platform/LibraryOnDemand.h"
#include "Platform/Log.h"
#include "Platform/ResidentCode.h"
#include "Platform/SessionBus.h"
#include "Platform/TerminationSignals.h"

#include <QApplication>
#include <QTimer>

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// A page of code the stick took away is no fault of the program's: under the address sanitizer,
// too, the kernel's bus error ends the player, which its launcher takes for a pulled stick.
extern "C" const char* __asan_default_options() { return "handle_sigbus=0"; }
#endif

namespace {
// Whether the main thread can still wait on the stick for a page of code: the watcher beside the
// player takes a still loop for a stall sooner while it can.
std::atomic<bool> codeHeld{false};

// Once the first picture is up, the code read from the stick becomes the process's own, and so
// does whatever is loaded from it later, so that the stick may be pulled. Started earlier, its
// reads would hold the first picture back beyond two seconds on a slow stick.
void keepCodeOffTheStick(const std::optional<std::filesystem::path>& payload)
{
    if (!platform::ResidentCode::isFollowing())
        return;
    // Behind their forwarders, nothing of them was read before the first picture; loaded now on
    // a worker, from copies in memory, they are held too, so that a first call after a pull
    // finds them.
    if (payload) {
        std::thread([names = player::PlayerPayload::forwardedLibraries(*payload)] {
            if (const auto missing = platform::LibraryOnDemand(names).missing())
                platform::Logger("startup").warning("Not held in memory: " + *missing);
        }).detach();
    }
    platform::ResidentCode::keepFromNowOn([](const platform::ResidentCode::Summary& kept) {
        platform::Logger("startup").info("Code held in memory: " + std::to_string(kept.bytes / (1024 * 1024)) + " MB"
                                         + (kept.complete ? "" : ", not all of it readable"));
        if (kept.complete)
            codeHeld = true;
    });
}
} // namespace

int main(int argc, char** argv)
{
    // A logout, a closed terminal or Ctrl+C while Qt still starts waits until the show can end
    // in order; the threads started meanwhile never take them.
    sigset_t endings;
    sigemptyset(&endings);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&endings, signal);
    ::pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    player::PlayerPayload::endWithLauncher();
    // Started through the payload's own loader: the program's file is found from its mapping.
    const auto program = platform::executablePath();
    const auto payload = player::PlayerPayload::payloadFolder(program);
    std::optional<std::filesystem::path> runFolder;
    if (payload) {
        runFolder = player::PlayerPayload::makeRunFolder();
        platform::LibraryOnDemand::setFolder(*payload / "lib");
        if (player::PlayerPayload::mayVanish(*payload))
            platform::ResidentCode::follow(*payload);
    }
    codeHeld = !platform::ResidentCode::isFollowing();
    player::PlayerPayload::prepareProcess(program, runFolder);
    // Without a session bus the display is kept awake through the X server or the compositor.
    platform::SessionBus::neverStartOne();

    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tavrel"));
        // Its name to the compositor and the desktop: the program file is the payload's loader.
        QGuiApplication::setDesktopFileName(QStringLiteral("Tavrel"));
        // A display gone (the X server, the compositor) ends the player as its Exit does.
        platform::DisplayConnection::endInOrderWhenLost([runFolder] {
            std::error_code error;
            if (runFolder)
                std::filesystem::remove_all(*runFolder, error);
        });
        // Made now, so that display power saving a killed or crashed run kept off comes back at once.
        platform::DisplaySleepInhibitor::current();
        QApplication::setQuitOnLastWindowClosed(false);
        // The player's preferences never share the main program's on one computer.
        platform::KeyValueStore::setProgramName("Tavrel");

        const char* named = std::getenv(player::PlayerPayload::locationVariable);
        const auto location = player::PlayerPayload::applicationLocation(
            program, named ? std::optional<std::string>(named) : std::nullopt);
        {
            // The launcher's watcher covers the screens should the main thread wait on the stick:
            // a library may be loaded from it at any time of the show.
            std::unique_ptr<player::PlayerHeartbeat> heartbeat;
            if (runFolder && std::getenv(player::PlayerPayload::launcherVariable))
                heartbeat = std::make_unique<player::PlayerHeartbeat>(*runFolder, &codeHeld);
            const auto ending = [runFolder, &heartbeat] {
                if (heartbeat)
                    heartbeat->stop();
                player::PlayerPayload::endingOnPurpose(runFolder);
                QCoreApplication::quit();
            };
            const auto shown = [payload, &heartbeat] {
                if (heartbeat)
                    heartbeat->firstPictureShown();
                keepCodeOffTheStick(payload);
                player::PlayerPayload::tellLauncherShown();
            };
            player::PlayerAppDelegate delegate({location, ending, std::nullopt, true, shown, nullptr, runFolder});
            // A logout, a shutdown or a closed terminal ends the show as Exit does, giving back
            // what it holds.
            platform::TerminationSignals::install(
                [&delegate](platform::TerminationSignals::Cause) { delegate.exitPlayer(); });
            ::pthread_sigmask(SIG_UNBLOCK, &endings, nullptr);
            // Looked at once the handlers are set: a word to end sent after this look is heard.
            if (player::PlayerPayload::endAsked(runFolder))
                QTimer::singleShot(0, &delegate, [&delegate] { delegate.exitPlayer(); });
            else
                QTimer::singleShot(0, &delegate, [&delegate] { delegate.launch(); });
            status = QApplication::exec();
        }
        std::error_code error;
        if (runFolder)
            std::filesystem::remove_all(*runFolder, error);
        // A worker may still wait on a stick that stopped answering; the application would
        // wait for it as it goes, and the process cannot end before it returns. Its windows go
        // now all the same. Everything the player keeps is written by now.
        platform::DisplayConnection::closeAndEnd(status);
    }
}
