#pragma once

#include "Domain/PlaybackSnapshot.h"

#include <QStringList>

#include <vector>

namespace larkmoor {

/// Everything the popover shows.
struct PopoverInputs {
    PlaybackSnapshot snapshot;
    /// The name in Spotify's device list.
    QString deviceName;
    std::vector<LocalAudioDevice> outputs;
    std::vector<AirPlayReceiver> receivers;
    std::optional<QString> systemDefaultName;
    bool needsOnboarding = false;
    /// Spotify credentials are stored.
    bool hasSpotifySession = false;
    /// Trouble that the rest of the popover does not show, in sentences.
    QStringList notices;
};

} // namespace larkmoor
