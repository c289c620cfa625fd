#include "Orvella/Interface/OrvellaApp.h"
#include "Orvella/Model/ProgramResources.h"
#include "Platform/KeyValueStore.h"
#include "Platform/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The engine's settings are the main program's own; the player keeps its own apart.
    platform::KeyValueStore::setProgramName("Orvella");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    // A logout or `kill` quits like the Quit command, so the wall comes down and the session
    // is stamped as stopped.
    platform::TerminationSignals::install();

    orvella::OrvellaApp app(orvella::ProgramResources::folder());
    app.showControlWindow();
    return QApplication::exec();
}
