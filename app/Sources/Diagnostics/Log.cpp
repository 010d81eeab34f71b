/*
 * Defines the categories that the header declares, each as a function returning one shared object,
 * whose name is what Qt's filter rules match.
 */
#include "Diagnostics/Log.h"

namespace larkmoor::Log {

// `QtInfoMsg` is the lowest level enabled by default. The names are written out in full, so a
// change to `subsystem` has to be repeated here.
Q_LOGGING_CATEGORY(appLifecycle, "dev.larkmoor.bridge.app.lifecycle", QtInfoMsg)
Q_LOGGING_CATEGORY(helperLifecycle, "dev.larkmoor.bridge.helper.lifecycle", QtInfoMsg)
Q_LOGGING_CATEGORY(spotifySession, "dev.larkmoor.bridge.spotify.session", QtInfoMsg)
Q_LOGGING_CATEGORY(spotifyEvents, "dev.larkmoor.bridge.spotify.events", QtInfoMsg)
Q_LOGGING_CATEGORY(controlIPC, "dev.larkmoor.bridge.ipc.control", QtInfoMsg)
Q_LOGGING_CATEGORY(audioIPC, "dev.larkmoor.bridge.ipc.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(audioBuffer, "dev.larkmoor.bridge.audio.buffer", QtInfoMsg)
Q_LOGGING_CATEGORY(audioRenderer, "dev.larkmoor.bridge.audio.renderer", QtInfoMsg)
Q_LOGGING_CATEGORY(routeLocal, "dev.larkmoor.bridge.route.local", QtInfoMsg)
Q_LOGGING_CATEGORY(routeAirPlay, "dev.larkmoor.bridge.route.airplay", QtInfoMsg)
Q_LOGGING_CATEGORY(security, "dev.larkmoor.bridge.security", QtInfoMsg)

} // namespace larkmoor::Log
