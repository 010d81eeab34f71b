#include "Platform/Linux/LinuxDirections.h"

namespace larkmoor {

Directions linuxDirections() {
    return {
        .receiverUnreachable = "If other devices can play to it, check this computer's firewall and network settings.",
        .clockPortsDenied =
            "Run “sudo setcap cap_net_bind_service=+ep” on Larkmoor's corvane program, then reopen Larkmoor.",
        .localNetworkDenied = "Let Larkmoor through this computer's firewall, then try again.",
        .noReceivers = "If you expected some, check that Avahi is running and that the firewall allows mDNS.",
        .spotifyNotLaunched = "Try opening it from your application menu.",
        .causes = {.engineMissing = "The playback engine is missing from the folder that Larkmoor runs from.",
                   .receiverRefused = "This computer's firewall or security policy is not letting Larkmoor reach %1 on "
                                      "this network."},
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
    };
}

} // namespace larkmoor
