#pragma once

#include "Platform/AudioOutput.h"

namespace larkmoor {

/// The `AudioOutputOpener` for PulseAudio and PipeWire; `uid` is the name of a sink.
std::unique_ptr<AudioOutput> openPulseAudioOutput(const QString& uid, const AudioStreamFormat& format, float gain,
                                                  AudioOutput::Listener listener);

} // namespace larkmoor
