#pragma once

#include "Domain/OutputRoute.h"

#include <map>
#include <string>

namespace larkmoor {

/// How a sink is attached, judged by its driver and the properties that PulseAudio or PipeWire give it.
AudioTransport sinkTransport(const std::string& driver, const std::map<std::string, std::string>& properties);

} // namespace larkmoor
