/*
 * Runs the program from its first checks to the end of its event loop. It first looks for a reason
 * not to start, before any Qt application object exists, and reports one on stderr with a failing
 * exit code. Then it starts telemetry, puts the preferred platform into the arguments and creates
 * the QApplication. Only after that does it build the services, in one struct whose members are
 * handed to one another, and start the shell on top of them. Quitting goes through the shell,
 * which ends the loop that main waits in.
 */
#include "AppCore/AppCoordinator.h"
#include "Credentials/FileCredentialStore.h"
#include "LarkmoorApp/Product.h"
#include "LarkmoorApp/Shell.h"
#include "MenuBarUI/LarkmoorIconArtwork.h"
#include "Platform/Linux/AutostartEntry.h"
#include "Platform/Linux/Avahi/AvahiDiscovery.h"
#include "Platform/Linux/Backups.h"
#include "Platform/Linux/DesktopWorkspace.h"
#include "Platform/Linux/Display.h"
#include "Platform/Linux/LinuxDirections.h"
#include "Platform/Linux/NetworkPathObserver.h"
#include "Platform/Linux/PortalTheme.h"
#include "Platform/Linux/PulseAudio/PulseAudioHardware.h"
#include "Platform/Linux/PulseAudio/PulseAudioOutput.h"
#include "Platform/Linux/SettingsFile.h"
#include "Platform/Linux/SystemPowerObserver.h"
#include "Platform/Linux/TerminationSignals.h"
#include "Platform/Linux/Tray/TrayIcon.h"
#include "Platform/Linux/UserFolders.h"
#include "Platform/Linux/VolumeKeyMonitor.h"
#include "Routing/AirPlayBrowser.h"
#include "Settings/UserDefaultsSettingsStore.h"
#include "Telemetry/LocalReporter.h"
#include "Telemetry/Telemetry.h"
#include "Updates/UpdateController.h"

#include <QApplication>

#include <cstdio>
#include <vector>

namespace larkmoor {
namespace {

/// Every long-lived service with its backend, in the order they are built.
struct LarkmoorApp {
    // Members are built from top to bottom and destroyed in reverse. Later ones take references to
    // earlier ones, so none may move above a member that it is given.
    Scheduler& scheduler = Scheduler::system();
    SettingsFile defaults{SettingsFile::standardPath(Product::identifier)};
    UserDefaultsSettingsStore settings{defaults};
    FileCredentialStore credentials{FileCredentialStore::standardDirectory(Product::identifier), excludeFromBackups};
    UpdateController updates{Product::shortVersion, configuredUpdateFeed(), defaults, scheduler};
    CoreAudioDeviceProvider devices{makePulseAudioHardware()};
    Directions directions = linuxDirections();
    AirPlayBrowser browser{std::make_unique<AvahiDiscovery>(), scheduler, directions};
    SystemPowerObserver power;
    NetworkPathObserver network;
    VolumeKeyMonitor volumeKeys;
    AppCoordinator coordinator{{scheduler, settings, credentials, devices, browser, power, network, volumeKeys,
                                openPulseAudioOutput, bundledHelperEngine(scheduler)},
                               {}};

    // applicationFilePath() needs a living QCoreApplication, so this struct can only be built
    // after main has made one.
    AutostartEntry loginItem{Product::identifier, QCoreApplication::applicationFilePath()};
    PortalTheme theme;
    TrayIcon trayIcon{theme, scheduler};
    DesktopWorkspace workspace;
    Shell shell{{scheduler, settings, coordinator, updates, loginItem, directions, defaults.trouble()},
                {trayIcon, theme, workspace, popoverWindowType(), keepOffTaskbars}};
    // Last, so that the shell exists before a signal can ask it to quit, and the handler is gone
    // before the shell is.
    TerminationSignals termination{[this] { shell.quit(); }};
};

std::optional<QString> reasonNotToStart() {
    // This claims the run directory. Any other trouble with it shows when the engine is started.
    const auto location = HelperLocation::prepare({});
    if (!location && location.error().is<HelperLocation::LocationError::AlreadyRunning>()) {
        return location.error().description();
    }
    return displayProblem();
}

} // namespace
} // namespace larkmoor

int main(int argc, char** argv) {
    using namespace larkmoor;
    forgetRelativeUserFolders();
    // Checked ahead of QApplication, whose constructor aborts the process when it cannot reach a
    // display.
    if (const auto reason = reasonNotToStart()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(*reason));
        return EXIT_FAILURE;
    }
    LocalReporter reporter;
    Telemetry::start(reporter, {Product::identifier, Product::shortVersion, Product::buildVersion});
    auto finishStartup = Telemetry::beginStartup(reporter);

    // Ahead of the program's own arguments, so that a "-platform" among them still wins.
    std::vector<char*> arguments(argv, argv + argc);
    // QApplication keeps pointers to its arguments and a reference to the count, so these arrays,
    // the vector and `count` must live as long as it does.
    QByteArray platformOption = "-platform";
    QByteArray platform = preferredPlatform().value_or("").toUtf8();
    if (!platform.isEmpty()) {
        // After the program name: {app, -x} becomes {app, -platform, P, -x}.
        arguments.insert(arguments.begin() + 1, {platformOption.data(), platform.data()});
    }
    // Counted before the closing null is added, since argc leaves that out.
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    const QApplication application(count, arguments.data());
    QApplication::setDesktopFileName(Product::identifier);
    QApplication::setWindowIcon(QPixmap::fromImage(LarkmoorIconArtwork::image(Appearance::light, 64)));
    // Otherwise closing the settings window could end the program while the tray icon is still in
    // use.
    QApplication::setQuitOnLastWindowClosed(false);

    LarkmoorApp app;
    app.shell.start(std::move(finishStartup));
    return QApplication::exec();
}
