/*
 * Builds the error values of each layer: a kind for code to branch on and a message for people.
 * Errors convert upwards, from crypto or SRP through RTSP and pairing to AirPlay, and most
 * conversions put a prefix before the message. The cause's own kind is generally lost on the way
 * and survives as text: a frame that fails to decrypt can end up as "pairing: rtsp: crypto: frame
 * decryption failed".
 */
#include "airplay/errors.h"

#include "airplay/crypto.h"

namespace corvane::airplay {

CryptoError CryptoError::decrypt() {
    return {Kind::Decrypt, "frame decryption failed"};
}

// The length comes from a two-byte prefix in `ChannelCipher::open_frames`, so it lies between
// 1,025 and 65,535 there.
CryptoError CryptoError::frame_too_large(std::size_t length) {
    return {Kind::FrameTooLarge,
            fmt::format("frame claims {} bytes, over the {} limit", length, ChannelCipher::max_frame_bytes)};
}

// 384 bytes are the 3,072 bits of the group's modulus N.
SrpError SrpError::bad_server_key_length(std::size_t length) {
    return {Kind::BadServerKeyLength, fmt::format("server public key B is {} bytes, expected 384", length)};
}

// SRP requires a client to stop here: such a B would take the password out of the shared secret.
SrpError SrpError::degenerate_server_key() {
    return {Kind::DegenerateServerKey, "server public key B is congruent to zero mod N"};
}

SrpError SrpError::server_proof_mismatch() {
    return {Kind::ServerProofMismatch, "server proof did not verify"};
}

RtspError::RtspError(std::error_code error) : kind(Kind::Io), message("io: " + error.message()) {}

// Both kinds of crypto error become `Crypto`, so callers can tell them apart only by the message.
RtspError::RtspError(const CryptoError& error) : kind(Kind::Crypto), message("crypto: " + error.message) {}

// `ControlLink::request` also returns this after its own teardown, so it does not prove that the
// receiver hung up.
RtspError RtspError::closed() {
    return {Kind::Closed, "connection closed by receiver"};
}

RtspError RtspError::malformed_head() {
    return {Kind::MalformedHead, "malformed response head"};
}

// The length is the 64-bit number that was claimed, not a count of bytes received.
RtspError RtspError::body_too_large(std::uint64_t length, std::size_t limit) {
    return {Kind::BodyTooLarge, fmt::format("response body of {} bytes exceeds the {} limit", length, limit)};
}

RtspError RtspError::plist(std::string_view reason) {
    return {Kind::Plist, fmt::format("plist: {}", reason)};
}

// Bytes that arrive before encryption begins carry no tag, so nothing shows who sent them.
RtspError RtspError::unauthenticated_data() {
    return {Kind::UnauthenticatedData, "receiver sent unencrypted data ahead of the encrypted channel"};
}

PairingError::PairingError(const RtspError& error) : kind(Kind::Rtsp), message("rtsp: " + error.message) {}

PairingError::PairingError(const SrpError& error) : kind(Kind::Srp), message("srp: " + error.message) {}

// Takes the store's text as it is, without the prefix that the two conversions above add.
PairingError::PairingError(const StoreError& error) : kind(Kind::Store), message(error.to_string()) {}

// A link that failed and one that was closed both mean that the session for the code is gone, so
// both become `Expired`. Any other error, such as a malformed head, takes the usual conversion and
// stays an `Rtsp` error.
PairingError PairingError::from_waiting(const RtspError& error) {
    if (error.kind == RtspError::Kind::Io || error.kind == RtspError::Kind::Closed) {
        return {Kind::Expired, "the pairing session ended before the code arrived"};
    }
    return error;
}

PairingError PairingError::step(std::string_view step, std::uint16_t status) {
    return {Kind::Step, fmt::format("receiver returned {} for {}", status, step)};
}

// The number is an RTSP status, unlike the one-byte error codes that `unavailable` and `rejected`
// take.
PairingError PairingError::code_refused(std::uint16_t status) {
    return {Kind::CodeRefused, fmt::format("receiver would not show a code (RTSP {} to pair-pin-start)", status)};
}

PairingError PairingError::incomplete(std::string_view step, std::string_view field) {
    return {Kind::Incomplete, fmt::format("{} is missing its {}", step, field)};
}

PairingError PairingError::no_identity() {
    return {Kind::NoIdentity, "the receiver's /info names no identity to pair with"};
}

PairingError PairingError::wrong_code() {
    return {Kind::WrongCode, "the code is not the one the receiver is showing"};
}

PairingError PairingError::busy() {
    return {Kind::Busy, "the receiver is pairing with another device"};
}

PairingError PairingError::too_many_attempts() {
    return {Kind::TooManyAttempts, "the receiver has refused too many codes and is waiting"};
}

// The formatting library prints a `std::uint8_t` as a number, not as a character, so it needs no
// cast.
PairingError PairingError::unavailable(std::uint8_t code) {
    return {Kind::Unavailable, fmt::format("the receiver is not accepting pairings (error {})", code)};
}

PairingError PairingError::rejected(std::uint8_t code) {
    return {Kind::Rejected, fmt::format("the receiver refused the pairing with error code {}", code)};
}

// The one pairing kind that `AirPlayError` keeps apart, so returning another kind for this case
// would hide from callers that a new code is needed.
PairingError PairingError::revoked() {
    return {Kind::Revoked, "the receiver no longer recognises this computer's pairing"};
}

PairingError PairingError::identity_mismatch() {
    return {Kind::IdentityMismatch, "the receiver is not the one this computer paired with"};
}

PairingError PairingError::bad_signature() {
    return {Kind::BadSignature, "the receiver's signature did not verify"};
}

// `verify_signature` gives this for a key that is no point of the curve, before it looks at the
// signature.
PairingError PairingError::bad_key() {
    return {Kind::BadKey, "the receiver offered an unusable key"};
}

// Concerns a message of the pairing exchange; `CryptoError::decrypt` is for frames of the
// encrypted connection.
PairingError PairingError::decrypt() {
    return {Kind::Decrypt, "a pairing message could not be decrypted"};
}

AirPlayError::AirPlayError(const RtspError& error) : kind(Kind::Rtsp), message("rtsp: " + error.message) {}

AirPlayError::AirPlayError(std::error_code error) : kind(Kind::Io), message("io: " + error.message()) {}

AirPlayError::AirPlayError(const SrpError& error) : kind(Kind::Srp), message("srp: " + error.message) {}

AirPlayError::AirPlayError(const PairingError& error) : kind(Kind::Pairing), message("pairing: " + error.message) {
    // The initialisers have already set the general kind and the prefixed text. For a revoked
    // pairing both are replaced, so that a caller can ask for a code by looking at the kind alone.
    if (error.kind == PairingError::Kind::Revoked) {
        kind = Kind::PairingRevoked;
        message = "receiver no longer recognises this computer's pairing and asks for a code again";
    }
}

AirPlayError AirPlayError::pairing_rejected(std::uint8_t code) {
    return {Kind::PairingRejected, fmt::format("receiver rejected pairing with error code {}", code)};
}

// Takes the RTSP status of the reply, whereas `pairing_rejected` takes an error code of one byte.
AirPlayError AirPlayError::pairing_required(std::uint16_t status) {
    return {Kind::PairingRequired, fmt::format("receiver requires a pairing code (RTSP {} to pair-setup)", status)};
}

AirPlayError AirPlayError::access_restricted(std::uint16_t status) {
    return {Kind::AccessRestricted, fmt::format("receiver forbids this sender (RTSP {} to pair-setup M1)", status)};
}

AirPlayError AirPlayError::pairing_incomplete(std::string_view field) {
    return {Kind::PairingIncomplete, fmt::format("pair-setup reply is missing {}", field)};
}

// Words the failure as `PairingError::step` does, but without a "pairing: " prefix, as it does not
// pass through that conversion.
AirPlayError AirPlayError::step(std::string_view step, std::uint16_t status) {
    return {Kind::Step, fmt::format("receiver returned {} for {}", status, step)};
}

AirPlayError AirPlayError::unexpected_reply(std::string_view expected) {
    return {Kind::UnexpectedReply, fmt::format("reply for {} was not the expected plist shape", expected)};
}

AirPlayError AirPlayError::clock_timeout(std::chrono::nanoseconds limit) {
    return {Kind::ClockTimeout, fmt::format("PTP clock did not lock within {}", base::format_duration(limit))};
}

// PTP fixes these two ports, 319 for event messages and 320 for general ones, so moving to free
// ones is no way out.
AirPlayError AirPlayError::clock_ports_busy() {
    return {Kind::ClockPortsBusy,
            "another process on this computer holds UDP 319/320, which AirPlay needs for its clock"};
}

// Ports below 1024 need extra rights on many systems. What grants them differs, so the caller
// supplies the advice.
AirPlayError AirPlayError::clock_ports_denied(std::string_view remedy) {
    return {Kind::ClockPortsDenied,
            fmt::format("not allowed to bind UDP 319/320, which AirPlay needs for its clock; {}", remedy)};
}

AirPlayError AirPlayError::stream_stopped() {
    return {Kind::StreamStopped, "the audio stream has stopped"};
}

// The kind is `Member` whatever went wrong; the cause is kept only as text at the end of the
// message.
AirPlayError AirPlayError::member(std::string_view host, const AirPlayError& error) {
    return {Kind::Member, fmt::format("{}, which plays for this receiver, could not be joined: {}", host, error)};
}

} // namespace corvane::airplay
