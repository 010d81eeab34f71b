#pragma once

#include "airplay/pairing_code.h"
#include "airplay/pairing_store.h"
#include "airplay/rtsp.h"

// Pairing with a code, in two steps because a person sits between them. Every call blocks on the network.
namespace corvane::airplay {

/// The control port of every receiver.
constexpr std::uint16_t receiver_port = 7000;

/// What a receiver says about itself before anything is proved.
struct Advertised {
    std::string identifier;
    std::optional<Bytes> public_key;
};

/// A receiver that is showing a code. Dropping the request closes the connection, which cancels the pairing.
struct CodeRequest {
    Channel channel;
    Advertised advertised;
    std::string name;
    Bytes salt;
    Bytes server_public;
};

/// Has the receiver show a code. `name` is kept with the pairing.
Result<CodeRequest, PairingError> request_code(const std::string& host, std::uint16_t port, std::string name);

/// Completes the pairing and stores it, creating this machine's identity on first use.
Result<PairedReceiver, PairingError> submit_code(CodeRequest request, const PairingCode& code, PairingStore& store);

/// The key under which the receiver's pairing is filed.
Result<std::string, PairingError> receiver_key(const std::string& host, std::uint16_t port);

/// Pair-verify: proves both sides' stored identities on a fresh channel and returns their shared secret,
/// or nothing when the store has no usable pairing. A pairing that does not verify is reported as `Revoked`
/// and kept, since nothing that the other side sends here proves it is gone.
Result<std::optional<Key>, PairingError> verify_stored(Channel& channel, PairingStore& store);

/// Pairs for the life of this fresh channel, without a code, and returns the shared secret. Fails with
/// `PairingRequired` when the receiver insists on a code.
Result<Bytes, AirPlayError> pair_transiently(Channel& channel);

} // namespace corvane::airplay
