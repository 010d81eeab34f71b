#pragma once

#include "MenuBarUI/PopoverInputs.h"
#include "MenuBarUI/SettingsInputs.h"

namespace larkmoor::Samples {

inline const AirPlayReceiver kitchen{.serviceName = "kitchen", .name = "Kitchen"};
inline const AirPlayReceiver livingRoom{.serviceName = "living", .name = "Living Room"};
inline const LocalAudioDevice speakers{"speakers", "Built-in Speakers", AudioTransport::builtIn, 2};
inline const LocalAudioDevice dac{"dac", "Studio DAC", AudioTransport::usb, 6};

/// 1:23 into a track of 4:00, on the kitchen's receiver.
PopoverInputs playing();
/// Paused, because the kitchen's receiver is unavailable.
PopoverInputs unavailable(RouteUnavailableReason reason);
PopoverInputs pairing(AirPlayPairing::Phase phase, bool previousCodeWasWrong = false);
PopoverInputs firstRun();

/// Signed in, with the kitchen's receiver in use and remembered.
SettingsInputs settings();
/// Newest first, a minute apart, ending at 19:05:09.
std::vector<DiagnosticEvent> events(int count);
std::vector<AirPlayReceiver> rooms(int count);

} // namespace larkmoor::Samples
