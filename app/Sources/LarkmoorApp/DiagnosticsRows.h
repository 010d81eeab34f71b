#pragma once

#include "Contracts/AudioPipelineDiagnostics.h"
#include "Domain/PlaybackSnapshot.h"
#include "Domain/VolumeKeys.h"
#include "MenuBarUI/DiagnosticsSnapshot.h"

namespace larkmoor {

/// The running system at one moment.
struct DiagnosticsReadings {
    QString version;
    PlaybackSnapshot snapshot;
    AudioPipelineDiagnostics pipeline;
    RouteReliability reliability;
    VolumeKeyShortcutState shortcut = VolumeKeyShortcutState::off;
    /// The shortcut's modifier, as this platform writes it.
    QString modifierSymbols;
    VolumeKeyActivity keyActivity;
    SystemCauses causes;
};

std::vector<DiagnosticsSnapshot::Row> diagnosticsRows(const DiagnosticsReadings& readings);

} // namespace larkmoor
