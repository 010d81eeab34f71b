#include "airplay/keychain.h"

#include "base/encoding.h"
#include "base/json.h"
#include "base/log.h"

namespace corvane::airplay {
namespace {

using base::Json;
using base::required_member;

constexpr base::Logger logger{"corvane::airplay::keychain"};
constexpr std::string_view service = "dev.larkmoor.bridge.airplay-pairing";
constexpr std::uint32_t record_version = 1;

platform::KeychainItem controller_item() {
    return {std::string(service), "controller"};
}

platform::KeychainItem receiver_item(const std::string& key) {
    return {std::string(service), "receiver:" + key};
}

template <class T>
Result<T, StoreError> stored(Result<T> outcome) {
    if (!outcome) {
        return fail(StoreError{outcome.error().message});
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*outcome);
    }
}

Result<Json> parse_record(std::string_view text) {
    auto record = TRY(base::parse_json(text));
    if (TRY(required_member<std::uint32_t>(record, "v")) != record_version) {
        return fail(base::Error::failed_precondition("unknown version"));
    }
    return record;
}

Result<Bytes> bytes_member(const Json& record, std::string_view name) {
    return base::from_hex(TRY(required_member<std::string>(record, name)));
}

Result<Key> key_member(const Json& record, std::string_view name) {
    if (const auto key = exactly<Key>(TRY(bytes_member(record, name)))) {
        return *key;
    }
    return fail(base::Error::failed_precondition("wrong key length"));
}

Result<ControllerIdentity> parse_controller(std::string_view text) {
    const auto record = TRY(parse_record(text));
    const auto seed = TRY(key_member(record, "seed"));
    return ControllerIdentity{TRY(required_member<std::string>(record, "id")), seed};
}

Result<PairedReceiver> parse_receiver(const std::string& key, std::string_view text) {
    const auto record = TRY(parse_record(text));
    PairedReceiver receiver{.key = key};
    receiver.identifier = TRY(bytes_member(record, "identifier"));
    receiver.name = TRY(required_member<std::string>(record, "name"));
    receiver.public_key = TRY(key_member(record, "public_key"));
    return receiver;
}

template <class Record>
std::optional<Record> readable(Result<Record> record, std::string_view what) {
    if (!record) {
        logger.warn("airplay: the stored {} is unreadable; it will be replaced on the next pairing", what);
        return std::nullopt;
    }
    return std::move(*record);
}

} // namespace

Result<std::optional<ControllerIdentity>, StoreError> KeychainPairingStore::controller() {
    const auto text = TRY(stored(keychain_.read(controller_item())));
    return text ? readable(parse_controller(*text), "pairing identity") : std::nullopt;
}

Result<void, StoreError> KeychainPairingStore::save_controller(const ControllerIdentity& identity) {
    const auto record = fmt::format(R"({{"v":{},"id":{},"seed":"{}"}})", record_version,
                                    base::to_text(identity.identifier), base::to_hex(identity.seed));
    return stored(keychain_.write(controller_item(), "Larkmoor AirPlay pairing identity", record));
}

Result<std::optional<PairedReceiver>, StoreError> KeychainPairingStore::receiver(const std::string& key) {
    const auto text = TRY(stored(keychain_.read(receiver_item(key))));
    return text ? readable(parse_receiver(key, *text), "receiver pairing") : std::nullopt;
}

Result<void, StoreError> KeychainPairingStore::save_receiver(const PairedReceiver& receiver) {
    const auto record =
        fmt::format(R"({{"v":{},"identifier":"{}","public_key":"{}","name":{}}})", record_version,
                    base::to_hex(receiver.identifier), base::to_hex(receiver.public_key), base::to_text(receiver.name));
    return stored(keychain_.write(receiver_item(receiver.key), "Larkmoor AirPlay pairing: " + receiver.name, record));
}

Result<void, StoreError> KeychainPairingStore::forget_receiver(const std::string& key) {
    return stored(keychain_.remove(receiver_item(key)));
}

} // namespace corvane::airplay
