#pragma once

#include "Domain/Errors.h"
#include "Domain/VolumeKeys.h"

#include <QString>

#include <map>

namespace larkmoor {

/// The few texts that send the user somewhere in the operating system, or name its keys.
struct Directions {
    struct Modifier {
        /// In a few characters, for the diagnostics.
        QString symbols;
        /// As the settings offer it.
        QString label;
    };

    /// Whole sentences of advice.
    QString receiverUnreachable;
    QString clockPortsDenied;
    QString localNetworkDenied;
    QString noReceivers;
    QString spotifyNotLaunched;
    /// Why a pairing was not kept; "%1" stands for the receiver's name.
    QString keyringFailed;

    /// The failures whose cause lies in this system.
    SystemCauses causes;
    /// Follows "… is fine — ", for receivers that this computer refuses to reach.
    QString receiversRefused;

    /// Captions of the settings.
    QString volumeKeys;
    QString volumeKeysNeedPermission;
    QString volumeKeysUnavailable;
    QString verboseLogging;

    std::map<VolumeKeyModifier, Modifier> modifiers;

    /// Texts that say where Larkmoor runs: whole sentences unless noted.
    QString welcome;
    /// Ends the invitation to choose Larkmoor's output.
    QString ownOutput;
    /// The Spotify clients that list Larkmoor, as in "Pick Larkmoor under Devices in Spotify on …".
    QString spotifyClients;
    /// "%1" stands for the name of the system's default output.
    QString othersKeepDefault;
    QString defaultOutputUnchanged;
    /// Follows a receiver's name.
    QString clockPortsBusy;
    QString clockPortsBusyAdvice;
    QString notSwitchedToSpeakers;
    QString noFallback;
    QString ownRouting;
    QString signOutNote;
    /// The last words of the first run, in a few words: where Larkmoor is from then on.
    QString stays;
};

} // namespace larkmoor
