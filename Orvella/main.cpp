#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/HoldingWindowView.h"
#include "Orvella/Model/BrandProfile.h"
#include "Orvella/Model/EngineHost.h"
#include "Orvella/Model/ProgramResources.h"
#include "Orvella/Model/ShellManifest.h"
#include "Platform/KeyValueStore.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    // The engine's settings are the main program's own; the player keeps its own apart.
    platform::KeyValueStore::setProgramName("Orvella");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));

    orvella::BundledShell::applyAtLaunch(orvella::ProgramResources::folder());
    orvella::EngineHost::install(orvella::BrandProfile::current());
    orvella::installHoldingWindowFactory();

    const auto name = QString::fromStdString(orvella::BrandProfile::current().name);
    QLabel window(name);
    window.setWindowTitle(name);
    window.setAlignment(Qt::AlignCenter);
    window.setFont(orvella::Theme::displayFont());
    window.resize(640, 400);
    window.show();
    return QApplication::exec();
}
