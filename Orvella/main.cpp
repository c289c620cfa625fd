#include "Orvella/Interface/OrvellaApp.h"
#include "Orvella/Model/MainViewModel.h"
#include "Orvella/Model/ProgramResources.h"
#include "Platform/DisplayConnection.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/KeyValueStore.h"
#include "Platform/SessionBus.h"
#include "Platform/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The engine's settings are the main program's own; the player keeps its own apart.
    platform::KeyValueStore::setProgramName("Orvella");
    // A bus the D-Bus library started for the program where the desktop runs none would outlive it.
    platform::SessionBus::neverStartOne();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    platform::DisplayConnection::endInOrderWhenLost();
    // Made now, so that display power saving a killed or crashed run kept off comes back at once.
    platform::DisplaySleepInhibitor::current();
    int status = 0;
    {
        orvella::OrvellaApp app(orvella::ProgramResources::folder());
        // Every termination quits in order; only the user's own interrupt ends the service. When
        // the system ends the program (logout, shutdown) the session stays open, as at a
        // power-off, so that the wall comes back at the next start.
        platform::TerminationSignals::install([&app](platform::TerminationSignals::Cause cause) {
            if (cause == platform::TerminationSignals::Cause::system)
                app.model().systemWillEndProgram();
            QCoreApplication::quit();
        });
        app.showControlWindow();
        status = QApplication::exec();
        // The windows go with the program's objects, after this.
        platform::DisplayConnection::letFramesSettle();
    }
    // A wall's workers may still be drawing: the process's statics and Qt's own are never
    // destroyed under them. What the program wrote is on disk before the end.
    platform::DisplayConnection::closeAndEnd(status);
}
