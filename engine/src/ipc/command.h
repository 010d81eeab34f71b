#pragma once

#include "airplay/pairing_code.h"
#include "ipc/protocol.h"

#include <variant>

namespace corvane::ipc {

struct OutputSelection {
    struct Local {};
    struct AirPlay {
        std::string host;
        std::string name;
        /// Receivers that play for the host in a home theater.
        std::vector<std::string> members;
    };

    std::variant<Local, AirPlay> value;
};

/// A command of the application, validated.
struct Command {
    struct Play {};
    struct Pause {};
    struct Next {};
    struct Previous {};
    struct Seek {
        std::uint32_t position_ms;
    };
    struct SetVolume {
        /// From 0 to 1.
        float volume;
    };
    struct SetShuffle {
        bool enabled;
    };
    struct SetRepeat {
        bool enabled;
    };
    struct SelectOutput {
        OutputSelection output;
        /// A receiver is to play nothing until `ReleaseOutput`.
        bool hold;
    };
    struct ReleaseOutput {};
    struct PairOutput {
        std::string host;
        std::string name;
    };
    struct SubmitPairingCode {
        airplay::PairingCode code;
    };
    struct CancelPairing {};
    struct SignIn {};
    struct SignOut {};
    struct CheckConnection {};
    struct Shutdown {};
    struct Unknown {
        std::string type;
    };

    /// Fails with `VersionMismatch` or `BadPayload`.
    static base::Result<Command, ProtocolError> decode(const Envelope& envelope);

    std::variant<Play, Pause, Next, Previous, Seek, SetVolume, SetShuffle, SetRepeat, SelectOutput, ReleaseOutput,
                 PairOutput, SubmitPairingCode, CancelPairing, SignIn, SignOut, CheckConnection, Shutdown, Unknown>
        value;
};

/// The type without "command.", or "unknown". It holds nothing that the client chose, such as a code.
std::string_view command_name(const Command& command);

} // namespace corvane::ipc
