/*
 * Gives the engine's messages C++ types, so that a receiver matches on a case instead of comparing
 * type strings. Some cases are aliases of `CorvaneEvent` cases, which can be handed on without
 * translation; the others are structs declared here for messages that need handling of their own.
 * `Base` gathers both kinds into one `OneOf`, and `ControlEvent` inherits that along with the case
 * names, so a case is written `ControlEvent::EngineReady`.
 */
#pragma once

#include "Contracts/CorvaneEvent.h"

namespace larkmoor {

// Stands apart from `ControlEvent` because the cases must already be declared when they are named
// in its list of base classes.
struct ControlEventCases {
    // What the supervisor passes on as it is.
    using EngineFailed = CorvaneEvent::EngineFailed;
    using SignInRequired = CorvaneEvent::SignInRequired;
    using SpotifyRegistered = CorvaneEvent::Registered;
    using SpotifyUnregistered = CorvaneEvent::Unregistered;
    using SpotifyReconnecting = CorvaneEvent::Reconnecting;
    using SpotifyInactive = CorvaneEvent::BecameInactive;
    using SpotifyDisconnected = CorvaneEvent::Disconnected;
    using Transport = CorvaneEvent::Became;
    using TrackChanged = CorvaneEvent::TrackChanged;
    using PositionChanged = CorvaneEvent::PositionChanged;
    using Seeked = CorvaneEvent::Seeked;
    using VolumeChanged = CorvaneEvent::VolumeChanged;
    using ShuffleChanged = CorvaneEvent::ShuffleChanged;
    using RepeatChanged = CorvaneEvent::RepeatChanged;
    using AudioFormat = CorvaneEvent::AudioFormatAnnounced;
    using ReceiverVolumeChanged = CorvaneEvent::ReceiverVolumeChanged;
    using MemberLost = CorvaneEvent::MemberLost;
    using PairingCodeShown = CorvaneEvent::PairingCodeShown;
    using Paired = CorvaneEvent::Paired;
    using PairingFailed = CorvaneEvent::PairingFailed;

    struct EngineReady {
        QString helperVersion;
        QString castoraVersion;
        bool operator==(const EngineReady&) const = default;
    };
    struct CommandAcknowledged {
        // Empty if the acknowledgement came without a number, in which case it cannot be matched
        // to a command.
        std::optional<std::uint64_t> requestID;
        bool operator==(const CommandAcknowledged&) const = default;
    };
    /// The refusal of a command or, without a `requestID`, trouble of the engine's own.
    struct EngineError {
        QString code;
        QString message;
        std::optional<std::uint64_t> requestID;
        bool operator==(const EngineError&) const = default;
    };
    struct SpotifyConnected {
        QString deviceName;
        bool operator==(const SpotifyConnected&) const = default;
    };
    struct AuthRequired {
        // May be empty, so a receiver has to cope with a sign-in that is required but has no
        // address to open.
        std::optional<QUrl> verificationURL;
        bool operator==(const AuthRequired&) const = default;
    };
    struct OutputChanged {
        QString kind;
        std::optional<QString> name;
        bool operator==(const OutputChanged&) const = default;
    };
    struct OutputFailed {
        QString kind;
        std::optional<QString> name;
        // Not optional: `ControlDecoder::routeFailure` yields a value even where the engine names
        // no cause.
        RouteUnavailableReason cause;
        QString reason;
        bool operator==(const OutputFailed&) const = default;
    };
    struct Unknown {
        // The type as the engine wrote it, and all that is kept of such a message; its payload is
        // dropped.
        QString type;
        bool operator==(const Unknown&) const = default;
    };

    // A case declared above but left out of this list cannot be held by a `ControlEvent`, so a new
    // one has to be added in both places.
    template <typename Self>
    using Base = OneOf<Self, EngineReady, EngineFailed, CommandAcknowledged, EngineError, SignInRequired, AuthRequired,
                       SpotifyConnected, SpotifyRegistered, SpotifyUnregistered, SpotifyReconnecting, SpotifyInactive,
                       SpotifyDisconnected, Transport, TrackChanged, PositionChanged, Seeked, VolumeChanged,
                       ShuffleChanged, RepeatChanged, AudioFormat, ReceiverVolumeChanged, OutputChanged, OutputFailed,
                       MemberLost, PairingCodeShown, Paired, PairingFailed, Unknown>;
};

/// One message from the engine, checked and typed.
struct ControlEvent : ControlEventCases, ControlEventCases::Base<ControlEvent> {
    using OneOf::OneOf;
};

} // namespace larkmoor
