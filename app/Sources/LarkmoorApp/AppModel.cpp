/*
 * Keeps a copy of the state that the views show and carries out the user's intents on the
 * coordinator, the stores and the login item. `bootstrap` subscribes to the sources, and from then
 * on their updates reach the members through `apply` or `assign`, which emit `changed` only when a
 * value differs. The settings have no stream here, so an intent that alters them ends by reading
 * them back. The views then fetch fresh inputs, which are put together from the members on each
 * call.
 */
#include "LarkmoorApp/AppModel.h"

#include "AppCore/AppCoordinator.h"
#include "Contracts/UpdateService.h"
#include "Diagnostics/Log.h"
#include "LarkmoorApp/DiagnosticsRows.h"
#include "LarkmoorApp/Product.h"
#include "LarkmoorApp/Summaries.h"
#include "Platform/LoginItem.h"

namespace larkmoor {

AppModel::AppModel(const Services& services)
    : services_(services),
      needsOnboarding_(!services.settings.hasCompletedOnboarding()),
      updateStatus_(services.updates.status()),
      scope_(services.scheduler) {
    qCInfo(Log::appLifecycle, "app launched");
}

template <typename Value>
void AppModel::assign(Value& property, Value value) {
    // The new value is stored before the signal goes out, so a listener that reads the model at
    // once sees it. `value` is copied in, not moved, and can still be compared with the old one
    // that `std::exchange` returns.
    if (std::exchange(property, value) != value) {
        Q_EMIT changed();
    }
}

// Lifecycle

Task<> AppModel::bootstrap() {
    // Subscribing comes before the start, so the handlers are in place for whatever starting
    // publishes. The settings are also read before the wait, which gives the views something to
    // show meanwhile.
    observe();
    services_.coordinator.restoreVolumeKeyShortcut();
    services_.updates.start();
    refreshSettings();
    const auto started = co_await scope_.wait(services_.coordinator.start(true));
    if (!started) {
        qCCritical(Log::appLifecycle, "coordinator failed to start");
    }
    noteStart(started);
}

Task<> AppModel::shutDown() {
    // Given up before the wait, so the keys are not held while the engine is still stopping.
    services_.coordinator.releaseVolumeKeyShortcut();
    co_await scope_.wait(services_.coordinator.stop());
}

// Has to run once only: a second call would add a second set of handlers beside the first. The
// handlers use `this`, and their subscriptions are kept in `observations_`.
void AppModel::observe() {
    AppCoordinator& coordinator = services_.coordinator;
    observations_.push_back(coordinator.snapshotUpdates().subscribe([this](const auto& snapshot) { apply(snapshot); }));
    observations_.push_back(coordinator.availableDevices().subscribe([this](const auto& devices) {
        assign(outputs_, devices);
        // The name has no stream of its own here, so it is asked for again whenever the list of
        // devices arrives.
        assign(systemDefaultName_, services_.coordinator.systemDefaultNameForDisplay());
    }));
    observations_.push_back(
        coordinator.receiverUpdates().subscribe([this](const auto& receivers) { assign(receivers_, receivers); }));
    observations_.push_back(
        services_.updates.statusUpdates().subscribe([this](const auto& status) { assign(updateStatus_, status); }));
    observations_.push_back(
        services_.settingsTrouble.subscribe([this](const auto& trouble) { assign(settingsTrouble_, trouble); }));
}

void AppModel::noteStart(const std::expected<void, StartupError>& outcome) {
    // A success stores no error, which also takes away the notice that an earlier failed start
    // left behind.
    assign(startFailure_, outcome ? std::nullopt : std::optional(outcome.error()));
}

void AppModel::apply(const PlaybackSnapshot& snapshot) {
    const PlaybackSnapshot before = std::exchange(snapshot_, snapshot);
    // An output can become the remembered one long after it was picked, as when it had to be paired first.
    if (snapshot.connection != before.connection || snapshot.route != before.route) {
        // Read only after `snapshot_` has been replaced, because `readSettings` builds the account
        // summary from its connection. It is stored directly, without `assign`, since the
        // snapshots differ whenever this branch runs and the signal below covers both changes.
        settingsSnapshot_ = readSettings();
    }
    if (snapshot != before) {
        Q_EMIT changed();
    }
}

// What the views show

PopoverInputs AppModel::popoverInputs() const {
    return {.snapshot = snapshot_,
            .deviceName = settingsSnapshot_.deviceName,
            .outputs = outputs_,
            .receivers = receivers_,
            .systemDefaultName = systemDefaultName_,
            .needsOnboarding = needsOnboarding_,
            .hasSpotifySession = settingsSnapshot_.hasStoredCredentials,
            .notices = notices()};
}

SettingsInputs AppModel::settingsInputs() const {
    return {.settings = settingsSnapshot_,
            .diagnostics = diagnostics_,
            .updates = updateStatus_,
            .product = Product::info(),
            .outputs = outputs_,
            .receivers = receivers_,
            .currentRoute = snapshot_.route.route(),
            .notices = notices()};
}

QStringList AppModel::notices() const {
    return larkmoor::notices(settingsTrouble_, startFailure_, services_.directions.causes);
}

// Collects the values afresh from their owners. Whether the app launches at login comes from the
// login item itself, not from the stored preference, so the views show what is really registered.
SettingsSnapshot AppModel::readSettings() const {
    const SettingsStore& settings = services_.settings;
    const auto preferred = settings.preferredRoute();
    const bool hasCredentials = services_.coordinator.hasStoredCredentials();
    return {.deviceName = settings.deviceDisplayName(),
            .launchAtLogin = services_.loginItem.isEnabled(),
            .verboseDiagnostics = settings.verboseDiagnostics(),
            .volumeKeyShortcut = services_.coordinator.volumeKeyShortcutState(),
            .volumeKeyModifier = settings.volumeKeyModifier(),
            .preferredOutputName = preferred ? std::optional(preferred->lastKnownName) : std::nullopt,
            .hasStoredCredentials = hasCredentials,
            .accountSummary = accountSummary(snapshot_.connection, hasCredentials, settings.deviceDisplayName(),
                                             services_.directions.causes)};
}

void AppModel::refreshSettings() {
    assign(settingsSnapshot_, readSettings());
}

void AppModel::beginDiagnostics() {
    refreshSettings();
    refreshDiagnostics();
}

void AppModel::refreshDiagnostics() {
    // Each run arms the next, until `endDiagnostics` cancels the timer. Arming comes before the
    // `assign` below, so a listener that answers `changed` by ending the diagnostics cancels the
    // new timer and the refreshing does stop.
    diagnosticsPump_ = services_.scheduler.after(1s, [this] { refreshDiagnostics(); });
    const AppCoordinator& coordinator = services_.coordinator;
    const DiagnosticsReadings readings{
        .version = Product::versionString,
        .snapshot = snapshot_,
        .pipeline = coordinator.diagnostics(),
        .reliability = coordinator.routeReliability(),
        .shortcut = settingsSnapshot_.volumeKeyShortcut,
        .modifierSymbols = services_.directions.modifiers.at(settingsSnapshot_.volumeKeyModifier).symbols,
        .keyActivity = coordinator.volumeKeyActivity(),
        .causes = services_.directions.causes};
    // When neither the rows nor the events differ from a second ago, no signal is sent and the
    // views are left alone.
    assign(diagnostics_, {diagnosticsRows(readings), coordinator.diagnosticEvents().mostRecentFirst()});
}

// The popover's intents

Task<> AppModel::selectRoute(OutputRoute route) {
    // The settings are read back only after this wait, because the selection may change which
    // output is remembered.
    co_await scope_.wait(services_.coordinator.selectRoute(std::move(route)));
    refreshSettings();
}

void AppModel::retryRoute() {
    // Takes the route out of whatever state the snapshot is in, so a failed or lost output is
    // chosen again. With none selected there is nothing to retry.
    if (const OutputRoute route = snapshot_.route.route(); !route.is<OutputRoute::Unselected>()) {
        selectRoute(route);
    }
}

void AppModel::signIn() {
    if (!services_.coordinator.signIn()) {
        qCCritical(Log::appLifecycle, "could not start the Spotify sign-in");
    }
}

void AppModel::finishOnboarding() {
    services_.settings.setHasCompletedOnboarding(true);
    assign(needsOnboarding_, false);
}

// The settings window's intents

void AppModel::setDeviceName(const QString& name) {
    services_.settings.setDeviceDisplayName(name);
    refreshSettings();
}

void AppModel::setLaunchAtLogin(bool enabled) {
    if (!services_.loginItem.setEnabled(enabled)) {
        qCCritical(Log::appLifecycle, "login item registration was refused");
    }
    // Saves what the login item reports, not what was asked for: if switching it on is refused and
    // it stays off, `false` is stored.
    services_.settings.setLaunchAtLogin(services_.loginItem.isEnabled());
    refreshSettings();
}

void AppModel::setVerboseDiagnostics(bool enabled) {
    services_.settings.setVerboseDiagnostics(enabled);
    refreshSettings();
}

void AppModel::setVolumeKeyShortcut(bool enabled) {
    services_.coordinator.setVolumeKeyShortcut(enabled, enabled);
    refreshSettings();
}

void AppModel::setVolumeKeyModifier(VolumeKeyModifier modifier) {
    services_.coordinator.setVolumeKeyModifier(modifier);
    refreshSettings();
}

void AppModel::setPreferredOutput(const OutputRoute& route) {
    // One that is lost, failed or standing by is chosen again, as in the popover.
    const bool isInUse = snapshot_.route.is<RouteState::Ready, RouteState::Switching>();
    if (!isInUse || route != snapshot_.route.route()) {
        selectRoute(route);
        return;
    }
    // Reached only for the route that is already in use. No new snapshot need follow from this, so
    // the settings are read back here instead of being left to `apply`.
    services_.settings.setPreferredRoute(PersistedRoute::from(route));
    refreshSettings();
}

void AppModel::clearPreferredOutput() {
    services_.settings.setPreferredRoute(std::nullopt);
    refreshSettings();
}

Task<> AppModel::restartEngine() {
    const auto restarted = co_await scope_.wait(services_.coordinator.restart());
    if (!restarted) {
        qCCritical(Log::appLifecycle, "engine could not be restarted");
    }
    // Noted on success as well as on failure, so a restart that works clears the failure of the
    // start before it.
    noteStart(restarted);
    refreshSettings();
}

Task<> AppModel::signOut() {
    // A failure is logged but does not end the method: the settings are read again either way and
    // show whether credentials are still stored.
    if (!co_await scope_.wait(services_.coordinator.signOut())) {
        qCCritical(Log::appLifecycle, "sign out did not complete");
    }
    refreshSettings();
    // Not part of the settings snapshot, so `refreshSettings` does not cover it and the flag is
    // read from the store separately.
    assign(needsOnboarding_, !services_.settings.hasCompletedOnboarding());
}

} // namespace larkmoor
