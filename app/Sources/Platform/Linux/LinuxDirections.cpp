/*
 * Builds one `Directions` value with the wording for Linux: advice on firewalls, capabilities,
 * Avahi, the keyring and X11, and names for the modifier keys. Nothing is looked up and no state
 * is kept, so each call gives an equal value. Some entries are whole sentences, others only pieces
 * that have to fit into a longer text.
 */
#include "Platform/Linux/LinuxDirections.h"

namespace larkmoor {

// The %1 in `keyringFailed`, `receiverRefused` and `othersKeepDefault` is the place marker that
// QString::arg replaces. A new wording has to keep it, or the name that belongs there drops out of
// the sentence.
Directions linuxDirections() {
    // Designated initializers must follow the order in which the members are declared, so a new
    // entry goes in at its member's place, not simply at the end. `clockPortsBusy` begins with a
    // space because it continues a sentence; trimming it would run two words together. Each
    // modifier has two spellings, the first joined by a plus and the second by a hyphen:
    // `controlOption` gives "Ctrl+Alt" and "Control-Alt". What the enumerators call command is
    // Super here, and option is Alt.
    return {
        .receiverUnreachable = "If other devices can play to it, check this computer's firewall and network settings.",
        .clockPortsDenied =
            "Run “sudo setcap cap_net_bind_service=+ep” on Larkmoor's corvane program, then reopen Larkmoor.",
        .localNetworkDenied = "Let Larkmoor through this computer's firewall, then try again.",
        .noReceivers = "If you expected some, check that Avahi is running and that the firewall allows mDNS.",
        .spotifyNotLaunched = "Try opening it from your application menu.",
        .keyringFailed = "The desktop's keyring could not keep the pairing with %1. Unlock the keyring, or start one, "
                         "then try again.",
        .causes = {.engineMissing = "The playback engine is missing from the folder that Larkmoor runs from.",
                   .receiverRefused = "This computer's firewall or security policy is not letting Larkmoor reach %1 on "
                                      "this network.",
                   .thisComputer = "this computer"},
        .receiversRefused = "this computer's firewall or security policy is not letting Larkmoor reach devices on this "
                            "network.",
        .volumeKeys = "Works from any app while that modifier is held. Bare volume keys, and Alt with one, stay the "
                      "desktop's own.",
        .volumeKeysNeedPermission = "Waiting for the desktop to allow it. The keys start working as soon as it does.",
        .volumeKeysUnavailable = "The desktop would not let Larkmoor watch the volume keys. They need an X11 session "
                                 "and a modifier that no other program uses with them.",
        .verboseLogging = "Raises the playback engine's log level. Takes effect the next time the engine starts.",
        .modifiers = {{VolumeKeyModifier::commandShift, {"Super+Shift", "Super-Shift"}},
                      {VolumeKeyModifier::control, {"Ctrl", "Control"}},
                      {VolumeKeyModifier::controlOption, {"Ctrl+Alt", "Control-Alt"}},
                      {VolumeKeyModifier::commandControl, {"Super+Ctrl", "Super-Control"}}},
        .welcome = "Turn this computer into a Spotify Connect receiver and send music straight to any output you "
                   "choose.",
        .ownOutput = "This is Larkmoor's own output — the desktop's default output stays as it is.",
        .spotifyClients = "any phone, tablet, or computer",
        .othersKeepDefault = "Every other program keeps using %1.",
        .defaultOutputUnchanged = "The desktop's default output stays unchanged.",
        .clockPortsBusy = " is fine — another program on this computer is using the audio clock AirPlay needs.",
        .clockPortsBusyAdvice =
            "Larkmoor takes it back the moment that program lets go, and restarting this computer frees it now.",
        .notSwitchedToSpeakers = "Playback is paused — Larkmoor did not switch to this computer's speakers.",
        .noFallback = "Larkmoor never falls back to the desktop's default output.",
        .ownRouting = "Larkmoor routes its audio independently. Changing Larkmoor's output does not change the "
                      "desktop's default output.",
        .signOutNote = "Signing out removes the stored Spotify credentials from this computer. Larkmoor will need to "
                       "be picked from Devices in Spotify again.",
        // The panel may be at any edge of the screen, or missing.
        .stays = "Larkmoor stays ready on this computer from now on",
    };
}

} // namespace larkmoor
