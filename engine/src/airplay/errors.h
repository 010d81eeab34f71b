#pragma once

#include "base/result.h"
#include "base/text.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

// Each error is a kind to branch on and the text to show. An error converts to those that can wrap it.
namespace corvane::airplay {

using base::fail;
using base::Result;

struct CryptoError {
    enum class Kind { Decrypt, FrameTooLarge };

    static CryptoError decrypt();
    static CryptoError frame_too_large(std::size_t length);

    const std::string& to_string() const { return message; }

    Kind kind;
    std::string message;
};

struct SrpError {
    enum class Kind { BadServerKeyLength, DegenerateServerKey, ServerProofMismatch };

    static SrpError bad_server_key_length(std::size_t length);
    static SrpError degenerate_server_key();
    static SrpError server_proof_mismatch();

    const std::string& to_string() const { return message; }

    Kind kind;
    std::string message;
};

/// The keychain itself failed.
struct StoreError {
    std::string to_string() const { return "keychain: " + reason; }

    std::string reason;
};

struct RtspError {
    enum class Kind { Io, Crypto, Closed, MalformedHead, BodyTooLarge, Plist, UnauthenticatedData };

    RtspError(std::error_code error);
    RtspError(const CryptoError& error);
    static RtspError closed();
    static RtspError malformed_head();
    static RtspError body_too_large(std::uint64_t length, std::size_t limit);
    static RtspError plist(std::string_view reason);
    static RtspError unauthenticated_data();

    const std::string& to_string() const { return message; }

    Kind kind;
    std::string message;

private:
    RtspError(Kind which, std::string text) : kind(which), message(std::move(text)) {}
};

struct PairingError {
    enum class Kind {
        Rtsp,
        Srp,
        Store,
        Step,
        CodeRefused,
        Incomplete,
        NoIdentity,
        WrongCode,
        Busy,
        TooManyAttempts,
        Unavailable,
        Rejected,
        Expired,
        Revoked,
        IdentityMismatch,
        BadSignature,
        BadKey,
        Decrypt,
    };

    PairingError(const RtspError& error);
    PairingError(const SrpError& error);
    PairingError(const StoreError& error);
    /// For requests that follow the wait for the code: a connection lost by then has expired.
    static PairingError from_waiting(const RtspError& error);
    static PairingError step(std::string_view step, std::uint16_t status);
    static PairingError code_refused(std::uint16_t status);
    static PairingError incomplete(std::string_view step, std::string_view field);
    static PairingError no_identity();
    static PairingError wrong_code();
    static PairingError busy();
    static PairingError too_many_attempts();
    static PairingError unavailable(std::uint8_t code);
    static PairingError rejected(std::uint8_t code);
    static PairingError revoked();
    static PairingError identity_mismatch();
    static PairingError bad_signature();
    static PairingError bad_key();
    static PairingError decrypt();

    const std::string& to_string() const { return message; }

    Kind kind;
    std::string message;

private:
    PairingError(Kind which, std::string text) : kind(which), message(std::move(text)) {}
};

struct AirPlayError {
    enum class Kind {
        Rtsp,
        Io,
        Srp,
        PairingRejected,
        PairingRequired,
        PairingRevoked,
        AccessRestricted,
        Pairing,
        PairingIncomplete,
        Step,
        UnexpectedReply,
        ClockTimeout,
        ClockPortsBusy,
        /// The system does not let this process bind the clock ports. The text names the remedy.
        ClockPortsDenied,
        StreamStopped,
        Member,
    };

    AirPlayError(const RtspError& error);
    AirPlayError(std::error_code error);
    AirPlayError(const SrpError& error);
    /// `PairingRevoked` for a revoked pairing, else `Pairing`.
    AirPlayError(const PairingError& error);
    static AirPlayError pairing_rejected(std::uint8_t code);
    static AirPlayError pairing_required(std::uint16_t status);
    static AirPlayError access_restricted(std::uint16_t status);
    static AirPlayError pairing_incomplete(std::string_view field);
    static AirPlayError step(std::string_view step, std::uint16_t status);
    static AirPlayError unexpected_reply(std::string_view expected);
    static AirPlayError clock_timeout(std::chrono::nanoseconds limit);
    static AirPlayError clock_ports_busy();
    static AirPlayError clock_ports_denied(std::string_view remedy);
    static AirPlayError stream_stopped();
    static AirPlayError member(std::string_view host, const AirPlayError& error);

    const std::string& to_string() const { return message; }

    Kind kind;
    std::string message;

private:
    AirPlayError(Kind which, std::string text) : kind(which), message(std::move(text)) {}
};

} // namespace corvane::airplay
