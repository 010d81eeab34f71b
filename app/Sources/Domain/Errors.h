#pragma once

#include "Domain/AudioStreamFormat.h"
#include "Domain/OneOf.h"

#include <QStringList>

namespace larkmoor {

/// How this platform words the failures whose cause lies outside Larkmoor.
struct SystemCauses {
    /// The engine is not where the application starts it from.
    QString engineMissing;
    /// This computer refuses connections to a receiver; "%1" stands for its name.
    QString receiverRefused;
    /// The computer Larkmoor runs on, as in "paired with …".
    QString thisComputer;
};

struct CorvaneErrorCases {
    struct HelperMissing {};
    struct HelperTerminated {
        /// The exit status, or the number of the signal.
        int code = 0;
        bool operator==(const HelperTerminated&) const = default;
    };
    struct HelperRestartBudgetExhausted {
        int attempts = 0;
        bool operator==(const HelperRestartBudgetExhausted&) const = default;
    };
    struct ControlChannelUnavailable {};
    struct ProtocolVersionUnsupported {
        std::int64_t received = 0;
        std::int64_t supported = 0;
        bool operator==(const ProtocolVersionUnsupported&) const = default;
    };
    struct MalformedControlMessage {};
    struct AuthenticationFailed {};
    struct PremiumRequired {};
    struct NetworkUnavailable {};

    template <typename Self>
    using Base = OneOf<Self, HelperMissing, HelperTerminated, HelperRestartBudgetExhausted, ControlChannelUnavailable,
                       ProtocolVersionUnsupported, MalformedControlMessage, AuthenticationFailed, PremiumRequired,
                       NetworkUnavailable>;
};

/// A failure of the playback engine or of the link to it.
struct CorvaneError : CorvaneErrorCases, CorvaneErrorCases::Base<CorvaneError> {
    using OneOf::OneOf;
    QString description(const SystemCauses& causes) const;
};

struct AudioRouteErrorCases {
    struct DeviceNotFound {
        QString uid;
        bool operator==(const DeviceNotFound&) const = default;
    };
    struct RendererFailed {};
    struct NoDeviceSelected {};
    struct RoutingVerificationFailed {
        QString expected;
        QStringList actual;
        bool operator==(const RoutingVerificationFailed&) const = default;
    };
    struct AirPlayUnreachable {
        QString name;
        bool operator==(const AirPlayUnreachable&) const = default;
    };
    struct LocalNetworkDenied {
        QString name;
        bool operator==(const LocalNetworkDenied&) const = default;
    };
    /// The receiver announces a port that is not the one dialled, and refuses that one.
    struct AirPlayOtherPort {
        QString name;
        std::uint16_t port = 0;
        bool operator==(const AirPlayOtherPort&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, DeviceNotFound, RendererFailed, NoDeviceSelected, RoutingVerificationFailed,
                       AirPlayUnreachable, LocalNetworkDenied, AirPlayOtherPort>;
};

/// A failure of the chosen output.
struct AudioRouteError : AudioRouteErrorCases, AudioRouteErrorCases::Base<AudioRouteError> {
    using OneOf::OneOf;
    QString description(const SystemCauses& causes) const;
};

struct AudioPipelineErrorCases {
    struct InvalidFrameHeader {};
    struct FrameTooLarge {
        std::int64_t declared = 0;
        std::int64_t limit = 0;
        bool operator==(const FrameTooLarge&) const = default;
    };
    struct UnexpectedFormatChange {
        AudioStreamFormat from;
        AudioStreamFormat to;
        bool operator==(const UnexpectedFormatChange&) const = default;
    };
    struct BufferUnderrun {};
    struct RendererUnavailable {};

    template <typename Self>
    using Base =
        OneOf<Self, InvalidFrameHeader, FrameTooLarge, UnexpectedFormatChange, BufferUnderrun, RendererUnavailable>;
};

/// A failure of local decoding or rendering.
struct AudioPipelineError : AudioPipelineErrorCases, AudioPipelineErrorCases::Base<AudioPipelineError> {
    using OneOf::OneOf;
    QString description() const;
};

struct CredentialStoreErrorCases {
    struct NotFound {};
    struct WriteFailed {
        QString path;
        /// In the system's words.
        QString cause;
        bool operator==(const WriteFailed&) const = default;
    };
    struct DeleteFailed {};
    struct InsecurePermissions {
        QString path;
        QString mode;
        bool operator==(const InsecurePermissions&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, NotFound, WriteFailed, DeleteFailed, InsecurePermissions>;
};

/// A failure of the credential folder shared with the engine.
struct CredentialStoreError : CredentialStoreErrorCases, CredentialStoreErrorCases::Base<CredentialStoreError> {
    using OneOf::OneOf;
    QString description() const;
};

} // namespace larkmoor
