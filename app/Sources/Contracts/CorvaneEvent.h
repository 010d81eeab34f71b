#pragma once

#include "Domain/PlaybackSnapshot.h"

namespace larkmoor {

struct CorvaneEventCases {
    /// A launched or relaunched engine takes commands.
    struct EngineReady {};
    struct EngineFailed {
        CorvaneError error;
        bool operator==(const EngineFailed&) const = default;
    };

    struct SignInRequired {};
    /// In Spotify's device list.
    struct Registered {
        bool active = false;
        bool operator==(const Registered&) const = default;
    };
    /// Dropped out of the device list; the engine is reconnecting.
    struct Unregistered {};
    struct Reconnecting {
        int attempt = 0;
        bool operator==(const Reconnecting&) const = default;
    };
    /// A Spotify client made this the active device.
    struct Connected {};
    struct BecameInactive {};
    struct Disconnected {};

    struct Became {
        TransportState state;
        std::optional<Duration> position = std::nullopt;
        bool operator==(const Became&) const = default;
    };
    struct TrackChanged {
        std::optional<TrackMetadata> track;
        /// The track follows on from the previous one in the same audio stream.
        bool continuous = true;
        bool resetBeforeDecode = false;
        bool operator==(const TrackChanged&) const = default;
    };
    struct PositionChanged {
        Duration position;
        bool operator==(const PositionChanged&) const = default;
    };
    struct Seeked {
        Duration position;
        bool operator==(const Seeked&) const = default;
    };
    struct VolumeChanged {
        float volume = 0;
        bool operator==(const VolumeChanged&) const = default;
    };
    struct ShuffleChanged {
        bool isShuffling = false;
        bool operator==(const ShuffleChanged&) const = default;
    };
    struct RepeatChanged {
        RepeatMode mode;
        bool operator==(const RepeatChanged&) const = default;
    };
    struct AudioFormatAnnounced {
        AudioStreamFormat format;
        bool operator==(const AudioFormatAnnounced&) const = default;
    };

    struct ReceiverVolumeChanged {
        float volume = 0;
        bool operator==(const ReceiverVolumeChanged&) const = default;
    };
    /// Where the engine's audio now goes: a receiver, or the audio channel.
    struct OutputActive {
        bool isNetwork = false;
        std::optional<QString> name;
        bool operator==(const OutputActive&) const = default;
    };
    /// The engine lost a receiver or could not open it.
    struct OutputLost {
        std::optional<QString> name;
        RouteUnavailableReason cause;
        QString reason;
        bool operator==(const OutputLost&) const = default;
    };
    /// A member of the group that the engine plays on without, as it would not start with the others.
    struct MemberLost {
        QString host;
        QString reason;
        bool operator==(const MemberLost&) const = default;
    };
    struct PairingCodeShown {
        std::optional<QString> name;
        bool operator==(const PairingCodeShown&) const = default;
    };
    struct Paired {
        std::optional<QString> name;
        bool operator==(const Paired&) const = default;
    };
    struct PairingFailed {
        std::optional<QString> name;
        AirPlayPairingFailure cause;
        QString reason;
        bool operator==(const PairingFailed&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, EngineReady, EngineFailed, SignInRequired, Registered, Unregistered, Reconnecting,
                       Connected, BecameInactive, Disconnected, Became, TrackChanged, PositionChanged, Seeked,
                       VolumeChanged, ShuffleChanged, RepeatChanged, AudioFormatAnnounced, ReceiverVolumeChanged,
                       OutputActive, OutputLost, MemberLost, PairingCodeShown, Paired, PairingFailed>;
};

/// Something the engine, or the link to it, reports.
struct CorvaneEvent : CorvaneEventCases, CorvaneEventCases::Base<CorvaneEvent> {
    using OneOf::OneOf;
};

} // namespace larkmoor
