/*
 * Declares the texts of the pairing card: the invitation before pairing, the title and message
 * during it, and the failure text and button title after it went wrong.
 */
#pragma once

#include "Domain/AirPlayPairing.h"
#include "Platform/Directions.h"

namespace larkmoor::PairingCopy {

QString invitation(const OutputRoute& route, const Directions& directions);
QString failure(AirPlayPairingFailure cause, const OutputRoute& route, const Directions& directions);
/// The title of the button that pairs again.
QString retryTitle(AirPlayPairingFailure cause);
QString title(const AirPlayPairing::Phase& phase, const OutputRoute& route);
QString message(const AirPlayPairing& pairing, const OutputRoute& route, const Directions& directions);

} // namespace larkmoor::PairingCopy
