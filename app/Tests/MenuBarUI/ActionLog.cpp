/*
 * Builds action sets whose callbacks append their own name and arguments to one list of calls,
 * which take() joins and empties. The describe() overloads turn each argument into text, and
 * noting() joins that text to the name.
 */
#include "MenuBarUI/ActionLog.h"

namespace larkmoor {

namespace {

QString describe(const QString& text) {
    return text;
}
// Text has to arrive as a QString: a plain character pointer would convert to bool and select this
// overload.
QString describe(bool on) {
    return on ? "on" : "off";
}
QString describe(float level) {
    return QString::number(level, 'f', 2);
}
QString describe(Duration position) {
    // Whole milliseconds, so five seconds read "5000".
    return QString::number(position / 1ms);
}
QString describe(const OutputRoute& route) {
    return route.displayName();
}
QString describe(VolumeKeyModifier modifier) {
    return rawValue(modifier);
}
QString describe(const QUrl& address) {
    return address.toString();
}

// The callback keeps a reference to the list, so it must not be called after the ActionLog is
// gone.
auto noting(QStringList& calls, const char* name) {
    return
        [&calls, name](const auto&... argument) { calls.append(QStringList{name, describe(argument)...}.join(' ')); };
}

} // namespace

// One name serves as both member and text, so they cannot drift apart.
#define NOTE(action) .action = noting(calls_, #action)

PopoverActions ActionLog::popover() {
    return {NOTE(playPause),
            NOTE(next),
            NOTE(previous),
            NOTE(seek),
            NOTE(selectRoute),
            NOTE(setVolume),
            NOTE(retryRoute),
            NOTE(openSpotify),
            NOTE(openSettings),
            NOTE(openLocalNetworkSettings),
            NOTE(pair),
            NOTE(submitPairingCode),
            NOTE(cancelPairing),
            NOTE(signIn),
            NOTE(finishOnboarding),
            NOTE(quit)};
}

SettingsActions ActionLog::settings() {
    return {NOTE(setDeviceName),
            NOTE(setLaunchAtLogin),
            NOTE(setVerboseDiagnostics),
            NOTE(setVolumeKeyShortcut),
            NOTE(setVolumeKeyModifier),
            NOTE(clearPreferredOutput),
            NOTE(selectRoute),
            NOTE(reconnect),
            NOTE(signOut),
            NOTE(copyDiagnostics),
            NOTE(restartEngine),
            NOTE(checkForUpdates),
            NOTE(setAutomaticUpdateChecks),
            NOTE(signIn),
            NOTE(openAddress)};
}

} // namespace larkmoor
