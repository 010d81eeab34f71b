#pragma once

#include <QLoggingCategory>

/// One logger per area, usable from any thread: `qCInfo(Log::routeLocal, "route ready: %s", ...)`. Errors are
/// `qCCritical`. Debug lines are off until asked for, as by QT_LOGGING_RULES="dev.larkmoor.bridge.*=true".
namespace larkmoor::Log {

/// What every category's name begins with.
inline constexpr char subsystem[] = "dev.larkmoor.bridge";

Q_DECLARE_LOGGING_CATEGORY(appLifecycle)
Q_DECLARE_LOGGING_CATEGORY(helperLifecycle)
Q_DECLARE_LOGGING_CATEGORY(spotifySession)
Q_DECLARE_LOGGING_CATEGORY(spotifyEvents)
Q_DECLARE_LOGGING_CATEGORY(controlIPC)
Q_DECLARE_LOGGING_CATEGORY(audioIPC)
Q_DECLARE_LOGGING_CATEGORY(audioBuffer)
Q_DECLARE_LOGGING_CATEGORY(audioRenderer)
Q_DECLARE_LOGGING_CATEGORY(routeLocal)
Q_DECLARE_LOGGING_CATEGORY(routeAirPlay)
Q_DECLARE_LOGGING_CATEGORY(security)

} // namespace larkmoor::Log
