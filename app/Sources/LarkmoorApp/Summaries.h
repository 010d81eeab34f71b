#pragma once

#include "AppCore/EngineFactory.h"
#include "Domain/PlaybackSnapshot.h"
#include "Platform/UserDefaults.h"

namespace larkmoor {

/// The account line of the settings.
QString accountSummary(const ConnectionState& connection, bool hasCredentials, const QString& deviceName,
                       const SystemCauses& causes);

/// The trouble that nothing else on screen shows, for the popover and the settings window: with the settings, and a
/// start that failed before there was an engine to report on it.
QStringList notices(const StorageTrouble& settings, const std::optional<StartupError>& start,
                    const SystemCauses& causes);

/// What the menu bar mark says in words.
QString accessibilitySummary(const PlaybackSnapshot& snapshot);

} // namespace larkmoor
