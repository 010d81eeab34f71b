#pragma once

#include "IPCProtocol/ControlEvent.h"

namespace larkmoor {

/// Logs what is notable about a message from the engine, and returns what the application should hear of it.
std::optional<CorvaneEvent> forwarded(const ControlEvent& event);

} // namespace larkmoor
