#pragma once

#include "Domain/PlaybackSnapshot.h"

namespace larkmoor {

/// The account line of the settings.
QString accountSummary(const ConnectionState& connection, bool hasCredentials, const QString& deviceName,
                       const SystemCauses& causes);

/// What the menu bar mark says in words.
QString accessibilitySummary(const PlaybackSnapshot& snapshot);

} // namespace larkmoor
