#pragma once

#include "Platform/AudioHardware.h"

#include <memory>

namespace larkmoor {

/// The sinks of PulseAudio or PipeWire: a device's uid is the sink's name, its name the description.
/// Waits briefly for the first list, and keeps looking for a server that is absent or has gone.
std::unique_ptr<AudioHardware> makePulseAudioHardware();

} // namespace larkmoor
