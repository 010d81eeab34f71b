#pragma once

#include "Domain/AirPlayPairing.h"
#include "Domain/RouteState.h"
#include "Domain/TrackMetadata.h"
#include "Domain/VolumeCurve.h"

namespace larkmoor {

enum class TransportState { stopped, playing, paused, priming };

enum class RepeatMode { off, all, one };

constexpr bool isOn(RepeatMode mode) {
    return mode != RepeatMode::off;
}

struct ConnectionStateCases {
    struct SignedOut {};
    struct Authenticating {};
    /// In Spotify's device list, but not the active device.
    struct Ready {};
    struct Active {};
    struct Reconnecting {
        /// 0 when the loss has only just been noticed.
        int attempt = 0;
        bool operator==(const Reconnecting&) const = default;
    };
    struct Failed {
        CorvaneError error;
        bool operator==(const Failed&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, SignedOut, Authenticating, Ready, Active, Reconnecting, Failed>;
};

/// Where the engine's Spotify session stands.
struct ConnectionState : ConnectionStateCases, ConnectionStateCases::Base<ConnectionState> {
    using OneOf::OneOf;
    bool isUsable() const { return is<Ready, Active>(); }
    /// Spotify turned the stored account down for good, so that only another sign-in helps.
    bool refusesStoredAccount() const {
        const Failed* failed = as<Failed>();
        return failed && failed->error.is<CorvaneError::AuthenticationFailed, CorvaneError::PremiumRequired>();
    }
};

/// Everything the application knows about playback.
struct PlaybackSnapshot {
    ConnectionState connection;
    TransportState transport = TransportState::stopped;
    std::optional<TrackMetadata> track;
    std::optional<Duration> position;
    RouteState route;
    std::optional<RouteRecovery> recovery;
    /// Of the group that `route` is about.
    AbsentMembers absentMembers;
    std::optional<AirPlayPairing> pairing;
    bool isShuffling = false;
    RepeatMode repeatMode = RepeatMode::off;
    std::optional<AudioStreamFormat> audioFormat;
    float volume = VolumeCurve::fallbackFraction;

    static PlaybackSnapshot initial() { return {}; }

    bool isAudiblyPlaying() const { return transport == TransportState::playing && route.isPlayable(); }
    bool operator==(const PlaybackSnapshot&) const = default;
};

} // namespace larkmoor
