#include "connection/connection.h"

#include "base/async/select.h"
#include "base/log.h"
#include "castora_core/version.h"
#include "castora_protocol/authentication.pb.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/enums.h"
#include "castora_protocol/keyexchange.pb.h"
#include "connection/handshake.h"

namespace castora_core::connection {
namespace {

namespace authentication = castora_protocol::authentication;
namespace keyexchange = castora_protocol::keyexchange;
using base::Task;

constexpr base::Logger logger{"castora_core::connection"};
constexpr std::chrono::seconds handshake_limit{5};

Task<Result<std::shared_ptr<Transport>>> connect(const SocketAddress& address, const SessionConfig& config) {
    auto stream = CO_TRY(co_await socket::connect(address.host, address.port, config.proxy));
    logger.debug("Connection to AP established.");
    const auto transport =
        co_await base::timeout(handshake_limit, handshake(std::move(stream), config.service.server_key_modulus));
    co_return transport.value_or(fail(Error::deadline_exceeded("timed out")));
}

Result<Packet> login_packet(const Credentials& credentials, const std::string& device_id) {
    constexpr int arm_family = 5;
    constexpr int macos = 2;
    authentication::ClientResponseEncrypted login;
    auto& presented = *login.mutable_login_credentials();
    if (credentials.username) {
        presented.set_username(*credentials.username);
    }
    presented.set_auth_type(std::to_underlying(credentials.auth_type));
    presented.set_auth_data(std::string(base::as_text(credentials.auth_data)));
    auto& system = *login.mutable_system_info();
    system.set_cpu_family(arm_family);
    system.set_os(macos);
    system.set_system_information_string(fmt::format("castora-{}-{}", version::short_commit, version::build_id));
    system.set_device_id(device_id);
    login.set_version_string(fmt::format("castora {}", version::package_version));
    return Packet{PacketType::Login, TRY(castora_protocol::write_to_bytes(login))};
}

std::string_view reason_for(int code) {
    switch (code) {
    case keyexchange::TryAnotherAP: return "Try another access point";
    case keyexchange::BadConnectionId: return "Bad connection ID";
    case keyexchange::TravelRestriction: return "Travel restriction";
    case keyexchange::PremiumAccountRequired: return "Premium account required";
    case keyexchange::BadCredentials: return "Bad credentials";
    case keyexchange::CouldNotValidateCredentials: return "Could not validate credentials";
    case keyexchange::AccountExists: return "Account exists";
    case keyexchange::ExtraVerificationRequired: return "Extra verification required";
    case keyexchange::InvalidAppKey: return "Invalid app key";
    case keyexchange::ApplicationBanned: return "Application banned";
    default: return "Protocol error";
    }
}

// A reply that lacks a required field fails: a welcome without its credentials would replace the stored ones.
Result<Credentials, LoginError> read_verdict(const Packet& packet) {
    if (packet.type == PacketType::APWelcome) {
        const auto welcome = TRY(castora_protocol::parse_from_bytes<authentication::APWelcome>(packet.payload));
        const auto type = castora_protocol::enum_or_default<authentication::AuthenticationType>(
            welcome.reusable_auth_credentials_type());
        return Credentials{welcome.canonical_username(), static_cast<AuthenticationType>(type),
                           base::to_bytes(base::as_bytes(welcome.reusable_auth_credentials()))};
    }
    if (packet.type == PacketType::AuthFailure) {
        const int code =
            TRY(castora_protocol::parse_from_bytes<keyexchange::APLoginFailed>(packet.payload)).error_code();
        return fail(LoginError(Error::permission_denied(fmt::format("Login failed with reason: {}", reason_for(code))),
                               code == keyexchange::TryAnotherAP ? LoginError::Refusal::TryAnother
                                                                 : LoginError::Refusal::Final));
    }
    logger.trace("Did not expect {} AES key packet with {} bytes of data", std::to_underlying(packet.type),
                 packet.payload.size());
    return fail(Error::unimplemented(fmt::format("invalid packet {}", std::to_underlying(packet.type))));
}

} // namespace

Task<Result<std::shared_ptr<Transport>>> connect_with_retry(const SocketAddress& address, const SessionConfig& config,
                                                            int max_retries) {
    for (int retries = 0;; ++retries) {
        auto transport = co_await connect(address, config);
        if (!transport) {
            logger.debug("Connection to \"{}\" failed: {}", address, transport.error().message);
        }
        if (transport || retries == max_retries) {
            co_return transport;
        }
        logger.debug("Retry access point...");
    }
}

Task<Result<Credentials, LoginError>> authenticate(Transport& transport, const Credentials& credentials,
                                                   const std::string& device_id) {
    logger.debug("Authenticating with AP using {}", castora_protocol::enum_name<authentication::AuthenticationType>(
                                                        std::to_underlying(credentials.auth_type)));
    const auto login = CO_TRY(login_packet(credentials, device_id));
    CO_TRY(co_await transport.send(login));
    const auto verdict = CO_TRY(co_await transport.receive());
    if (!verdict) {
        co_return fail(Error::unavailable("transport returned no data"));
    }
    co_return read_verdict(*verdict);
}

} // namespace castora_core::connection
