#pragma once

#include "Domain/Errors.h"
#include "Domain/OutputRoute.h"

namespace larkmoor {

enum class RouteUnavailableReason {
    deviceDisappeared,
    rendererFailed,
    noSelection,
    airPlayUnreachable,
    airPlayClockPortsBusy,
    localNetworkDenied,
    airPlayPairingRequired,
    airPlayAccessRestricted,
    airPlayClockPortsDenied,
    /// It takes AirPlay on another port than the one the engine dials.
    airPlayOtherPort,
    /// It took the connection but would not start playing, and the receivers that play with it keep to its clock.
    airPlayRefusedToStart,
};

/// Whether trying again by ourselves can help.
constexpr bool isWorthRetrying(RouteUnavailableReason reason) {
    return reason != RouteUnavailableReason::airPlayPairingRequired &&
           reason != RouteUnavailableReason::airPlayAccessRestricted &&
           reason != RouteUnavailableReason::airPlayClockPortsDenied &&
           reason != RouteUnavailableReason::airPlayOtherPort;
}

/// Whether taking a connection again shows that it works. One that failed only once it was asked to play shows
/// nothing by that.
constexpr bool isProvenByConnecting(RouteUnavailableReason reason) {
    return reason != RouteUnavailableReason::airPlayRefusedToStart;
}

/// Whether the user is offered another try.
constexpr bool offersRetry(RouteUnavailableReason reason) {
    return reason != RouteUnavailableReason::airPlayPairingRequired;
}

struct RouteStateCases {
    struct Idle {};
    struct Ready {
        OutputRoute route;
        bool operator==(const Ready&) const = default;
    };
    struct Switching {
        OutputRoute from;
        OutputRoute to;
        bool operator==(const Switching&) const = default;
    };
    /// Still chosen, but released for now.
    struct Standby {
        OutputRoute route;
        bool operator==(const Standby&) const = default;
    };
    struct Unavailable {
        OutputRoute route;
        RouteUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct Failed {
        OutputRoute route;
        AudioRouteError error;
        bool operator==(const Failed&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, Idle, Ready, Switching, Standby, Unavailable, Failed>;
};

/// What became of the chosen output.
struct RouteState : RouteStateCases, RouteStateCases::Base<RouteState> {
    using OneOf::OneOf;

    /// The route concerned; during a switch, the one being entered.
    OutputRoute route() const;
    bool isPlayable() const { return is<Ready>(); }
    bool isUsable() const { return is<Ready, Standby>(); }
    bool isStandby() const { return is<Standby>(); }
    /// Audio never moves to the system's default output, whatever happens to the chosen one.
    static constexpr bool impliesSystemDefaultFallback() { return false; }
};

/// The attempts to get a lost route back.
struct RouteRecovery {
    enum class Phase { waiting, attempting, gaveUp };

    OutputRoute route;
    int attempt = 0;
    int maxAttempts = 0;
    Phase phase = Phase::waiting;

    bool isTrying() const { return phase != Phase::gaveUp; }
    bool operator==(const RouteRecovery&) const = default;
};

/// The receivers of the chosen group that do not play with it, by name.
struct AbsentMembers {
    /// Every member that the group is known to have, playing or not.
    QStringList members;
    /// Not on the network, or not answering.
    QStringList missing;
    /// Answering, but they would not start playing with the others, which play on without them.
    QStringList refused;
    /// More than can be played to.
    QStringList leftOut;

    bool isEmpty() const { return missing.isEmpty() && refused.isEmpty() && leftOut.isEmpty(); }
    bool operator==(const AbsentMembers&) const = default;
};

/// How routes have behaved since launch.
struct RouteReliability {
    int recovered = 0;
    int abandoned = 0;
    int sleeps = 0;
    int standbys = 0;

    bool isQuiet() const { return *this == RouteReliability{}; }
    bool operator==(const RouteReliability&) const = default;
};

} // namespace larkmoor
