#pragma once

#include "IPCProtocol/ControlEvent.h"
#include "IPCProtocol/Envelope.h"

/// Reads what the engine sends.
namespace larkmoor::ControlDecoder {

/// A type that this version does not know is no failure, but `Unknown`.
std::expected<ControlEvent, ControlProtocolError> event(const Envelope& envelope);
/// The same, from the bytes of one frame.
std::expected<ControlEvent, ControlProtocolError> event(const QByteArray& frame);

CorvaneError engineError(const QString& code);
RouteUnavailableReason routeFailure(const std::optional<QString>& cause);
AirPlayPairingFailure pairingFailure(const std::optional<QString>& cause);

} // namespace larkmoor::ControlDecoder
