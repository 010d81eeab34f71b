#pragma once

#include "airplay/pairing_store.h"
#include "platform/keychain.h"

namespace corvane::airplay {

/// Keeps each record as a JSON document in an item of the user's keychain:
/// `KeychainPairingStore store(platform::system_keychain());`
class KeychainPairingStore final : public PairingStore {
public:
    explicit KeychainPairingStore(platform::Keychain& keychain) : keychain_(keychain) {}

    Result<std::optional<ControllerIdentity>, StoreError> controller() override;
    Result<void, StoreError> save_controller(const ControllerIdentity& identity) override;
    Result<std::optional<PairedReceiver>, StoreError> receiver(const std::string& key) override;
    Result<void, StoreError> save_receiver(const PairedReceiver& receiver) override;
    Result<void, StoreError> forget_receiver(const std::string& key) override;

private:
    platform::Keychain& keychain_;
};

} // namespace corvane::airplay
