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
/// The engine gives a keyring that fails no cause of its own, but says so at the start of its reason.
AirPlayPairingFailure pairingFailure(const std::optional<QString>& cause, const QString& reason);

} // namespace larkmoor::ControlDecoder
