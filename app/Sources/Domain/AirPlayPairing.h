#pragma once

#include "Domain/OutputRoute.h"

namespace larkmoor {

/// `keyring`: this computer could not keep the pairing.
enum class AirPlayPairingFailure { wrongCode, busy, tooManyAttempts, unavailable, expired, failed, keyring };

struct AirPlayPairingPhaseCases {
    struct RequestingCode {};
    struct AwaitingCode {};
    struct Verifying {};
    struct Failed {
        AirPlayPairingFailure failure;
        bool operator==(const Failed&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, RequestingCode, AwaitingCode, Verifying, Failed>;
};

/// A pairing with a code that the receiver shows.
struct AirPlayPairing {
    struct Phase : AirPlayPairingPhaseCases, AirPlayPairingPhaseCases::Base<Phase> {
        using OneOf::OneOf;
    };

    OutputRoute route;
    Phase phase;
    /// This pairing began because the receiver refused the code before.
    bool previousCodeWasWrong = false;

    AirPlayPairing with(Phase newPhase) const { return {route, newPhase, previousCodeWasWrong}; }
    bool isInProgress() const { return !phase.is<Phase::Failed>(); }
    bool operator==(const AirPlayPairing&) const = default;
};

} // namespace larkmoor
