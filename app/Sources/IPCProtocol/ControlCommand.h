/*
 * Models a request to the engine as one value that holds exactly one of the listed cases, with the
 * data that case needs. ControlChannel::send picks the identifier, asks envelope for the message
 * and writes it out.
 */
#pragma once

#include "Domain/PairingCode.h"
#include "IPCProtocol/Envelope.h"

#include <QStringList>

namespace larkmoor {

// Kept apart from ControlCommand so that the cases are complete types when Base names them as
// alternatives.
struct ControlCommandCases {
    struct Play {};
    struct Pause {};
    struct Next {};
    struct Previous {};
    struct Seek {
        std::uint32_t positionMilliseconds;
        bool operator==(const Seek&) const = default;
    };
    /// The receiver's volume; the local one is the application's own business.
    struct SetVolume {
        // May lie out of range here; envelope clamps it.
        float volume;
        bool operator==(const SetVolume&) const = default;
    };
    struct SetShuffle {
        bool enabled;
        bool operator==(const SetShuffle&) const = default;
    };
    struct SetRepeat {
        bool enabled;
        bool operator==(const SetRepeat&) const = default;
    };
    /// Without a host, selects the audio channel.
    struct SelectOutput {
        // When empty, the other fields do not reach the engine.
        std::optional<QString> airPlayHost;
        // A missing name is replaced by a general one in the message.
        std::optional<QString> name;
        bool hold;
        // Sent only when it is not empty.
        QStringList members;
        bool operator==(const SelectOutput&) const = default;
    };
    struct ReleaseOutput {};
    struct PairOutput {
        QString host;
        std::optional<QString> name;
        bool operator==(const PairOutput&) const = default;
    };
    struct SubmitPairingCode {
        PairingCode code;
        bool operator==(const SubmitPairingCode&) const = default;
    };
    struct CancelPairing {};
    struct SignIn {};
    struct SignOut {};
    struct CheckConnection {};
    struct Shutdown {};

    template <typename Self>
    using Base =
        OneOf<Self, Play, Pause, Next, Previous, Seek, SetVolume, SetShuffle, SetRepeat, SelectOutput, ReleaseOutput,
              PairOutput, SubmitPairingCode, CancelPairing, SignIn, SignOut, CheckConnection, Shutdown>;
};

/// Everything the application can ask of the engine.
struct ControlCommand : ControlCommandCases, ControlCommandCases::Base<ControlCommand> {
    using OneOf::OneOf;

    const char* wireType() const;
    // The identifier is the caller's, and acknowledgements and errors from the engine are decoded
    // with the identifier of their own envelope.
    Envelope envelope(std::uint64_t id) const;
};

} // namespace larkmoor
