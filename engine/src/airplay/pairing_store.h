#pragma once

#include "airplay/crypto.h"

namespace corvane::airplay {

/// This machine's long-term identity, shared by all of its pairings.
struct ControllerIdentity {
    Signature sign(ByteView message) const { return ed25519_sign(seed, message); }

    std::string identifier;
    /// The Ed25519 private key.
    Key seed;

    bool operator==(const ControllerIdentity&) const = default;
};

/// A receiver whose code has been entered.
struct PairedReceiver {
    /// The identifier it advertises, under which the pairing is filed.
    std::string key;
    /// The identifier and the Ed25519 key that it proved while pairing.
    Bytes identifier;
    std::string name;
    Key public_key;

    bool operator==(const PairedReceiver&) const = default;
};

/// Keeps pairings between runs. Calls block and are safe from any thread. A record that is missing or
/// unreadable comes back as nothing; an error means that the store itself failed.
class PairingStore {
public:
    virtual ~PairingStore() = default;

    virtual Result<std::optional<ControllerIdentity>, StoreError> controller() = 0;
    virtual Result<void, StoreError> save_controller(const ControllerIdentity& identity) = 0;
    virtual Result<std::optional<PairedReceiver>, StoreError> receiver(const std::string& key) = 0;
    virtual Result<void, StoreError> save_receiver(const PairedReceiver& receiver) = 0;
    /// Succeeds when there is no such pairing.
    virtual Result<void, StoreError> forget_receiver(const std::string& key) = 0;
};

} // namespace corvane::airplay
