/*
 * Joins the model to the windows and the status item. Commands from the popover and the settings
 * window arrive as bound functions, which lead to the coordinator, the model, the update service
 * or back to the shell. Theme changes fan out from here to the windows. Starting and quitting are
 * coroutines that wait for the model through one task scope.
 */
#include "LarkmoorApp/Shell.h"

#include "AppCore/AppCoordinator.h"
#include "Contracts/UpdateService.h"
#include "Diagnostics/Log.h"

#include <QClipboard>
#include <QGuiApplication>

namespace larkmoor {

using std::bind_front;

// Members are initialised in the order the header declares them, so the model exists before the
// mark and both presenters, which keep references to it. The scope comes last and is therefore
// destroyed first, while the model is still there.
Shell::Shell(const AppModel::Services& services, const Desktop& desktop)
    : workspace_(desktop.workspace),
      directions_(services.directions),
      model_(services),
      mark_(model_, desktop.statusItem),
      themeChanges_(desktop.theme.darkness().subscribe(
          [this](bool isDark) { setAppearance(isDark ? Appearance::dark : Appearance::light); })),
      popover_(model_, desktop.statusItem, popoverActions(services.coordinator), directions_, services.scheduler,
               desktop.popoverType, desktop.keepOffTaskbars),
      settingsWindow_(model_, settingsActions(services.updates), directions_),
      scope_(services.scheduler) {}

// The callback runs only once the wait for the bootstrap is over, so the measured startup includes
// it.
Task<> Shell::start(std::function<void()> finishStartup) {
    co_await scope_.wait(model_.bootstrap());
    finishStartup();
}

Task<> Shell::quit() {
    // Quitting can be asked for more than once. Hiding the popover's ordinary window below itself
    // calls quit again, so the flag has to be set before the loop.
    if (std::exchange(isQuitting_, true)) {
        co_return;
    }
    // Hidden first, so that the windows are gone from view while the shutdown is still being
    // waited for.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        window->hide();
    }
    // Leaving the loop lets main return and destroy the services, so the shutdown must finish
    // before exit is called.
    co_await scope_.wait(model_.shutDown());
    QCoreApplication::exit(0);
}

// The functions hold plain pointers to the coordinator, the model and this shell, so they must not
// be called after any of these is gone.
PopoverActions Shell::popoverActions(AppCoordinator& coordinator) {
    return {
        .playPause = bind_front(&AppCoordinator::togglePlayPause, &coordinator),
        .next = bind_front(&AppCoordinator::next, &coordinator),
        .previous = bind_front(&AppCoordinator::previous, &coordinator),
        .seek = bind_front(&AppCoordinator::seek, &coordinator),
        .selectRoute = bind_front(&AppModel::selectRoute, &model_),
        .setVolume = bind_front(&AppCoordinator::setVolume, &coordinator),
        .retryRoute = bind_front(&AppModel::retryRoute, &model_),
        .openSpotify = bind_front(&Shell::openSpotify, this),
        .openSettings = bind_front(&Shell::openSettings, this),
        .openLocalNetworkSettings = bind_front(&Shell::openLocalNetworkSettings, this),
        .pair = bind_front(&AppCoordinator::pair, &coordinator),
        .submitPairingCode = bind_front(&AppCoordinator::submitPairingCode, &coordinator),
        .cancelPairing = bind_front(&AppCoordinator::cancelPairing, &coordinator),
        .signIn = bind_front(&AppModel::signIn, &model_),
        .finishOnboarding = bind_front(&AppModel::finishOnboarding, &model_),
        .quit = bind_front(&Shell::quit, this),
    };
}

// Choosing a route here sets the preferred output, while the popover's `selectRoute` goes to the
// model's method of that name. `reconnect` and `restartEngine` are the same command.
SettingsActions Shell::settingsActions(UpdateService& updates) {
    return {
        .setDeviceName = bind_front(&AppModel::setDeviceName, &model_),
        .setLaunchAtLogin = bind_front(&AppModel::setLaunchAtLogin, &model_),
        .setVerboseDiagnostics = bind_front(&AppModel::setVerboseDiagnostics, &model_),
        .setVolumeKeyShortcut = bind_front(&AppModel::setVolumeKeyShortcut, &model_),
        .setVolumeKeyModifier = bind_front(&AppModel::setVolumeKeyModifier, &model_),
        .clearPreferredOutput = bind_front(&AppModel::clearPreferredOutput, &model_),
        .selectRoute = bind_front(&AppModel::setPreferredOutput, &model_),
        .reconnect = bind_front(&AppModel::restartEngine, &model_),
        .signOut = bind_front(&AppModel::signOut, &model_),
        .copyDiagnostics =
            [this] { QGuiApplication::clipboard()->setText(model_.diagnostics().plainText(directions_.causes)); },
        .restartEngine = bind_front(&AppModel::restartEngine, &model_),
        .checkForUpdates = bind_front(&UpdateService::checkNow, &updates),
        .setAutomaticUpdateChecks = bind_front(&UpdateService::setAutomaticChecks, &updates),
        .signIn = bind_front(&AppModel::signIn, &model_),
        .openAddress = [this](const QUrl& address) { workspace_.open(address); },
    };
}

void Shell::setAppearance(Appearance appearance) {
    // Kept for alerts, which are created long after the theme last changed.
    appearance_ = appearance;
    popover_.setAppearance(appearance);
    settingsWindow_.setAppearance(appearance);
    if (alert_) {
        alert_->setAppearance(appearance);
    }
}

void Shell::openSettings() {
    // Dismissed before the settings window takes the focus. Without a status item this does
    // nothing, and the ordinary window stays open.
    popover_.dismiss();
    settingsWindow_.open();
}

void Shell::openSpotify() {
    const auto opened = workspace_.openSpotify();
    if (opened) {
        return;
    }
    popover_.dismiss();
    // Only a missing app gets the advice to install it. Every other error gets the platform's own
    // directions.
    const QString detail = opened.error() == Workspace::LaunchError::notInstalled
                               ? QString("Install the Spotify app to open it from Larkmoor.")
                               : "Spotify could not be launched. " + directions_.spotifyNotLaunched;
    // Held as a member so that the alert outlives this call. A further failure replaces it, so
    // there is at most one.
    alert_ = std::make_unique<AlertWindow>("Couldn’t open Spotify", detail);
    alert_->setAppearance(appearance_);
    alert_->show();
    alert_->requestActivate();
}

void Shell::openLocalNetworkSettings() {
    // A failure is only logged, and the user sees no alert.
    if (!workspace_.openLocalNetworkSettings()) {
        qCCritical(Log::appLifecycle, "could not open the Local Network settings pane");
    }
}

} // namespace larkmoor
