#include "connection/handshake.h"

#include "base/crypto.h"
#include "base/encoding.h"
#include "castora_core/version.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/keyexchange.pb.h"

namespace castora_core::connection {
namespace {

namespace keyexchange = castora_protocol::keyexchange;
using base::BigNumber;
using base::Bytes;
using base::ByteView;
using base::Task;

constexpr std::size_t length_size = 4;
/// A real answer is under a kilobyte.
constexpr std::size_t max_answer_size = 64 * 1024;

/// A Diffie-Hellman key pair in the first Oakley group of RFC 2409. Numbers have no leading zero bytes.
class DhLocalKeys {
public:
    Bytes public_key() const { return raise(BigNumber(2)); }
    Bytes shared_secret(ByteView remote_key) const { return raise(BigNumber(remote_key)); }

private:
    Bytes raise(const BigNumber& number) const { return number.power_modulo(private_key_, prime_).to_bytes(1); }

    BigNumber prime_{*base::from_hex("ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74"
                                     "020bbea63b139b22514a08798e3404ddef9519b3cd3a431b302b0a6df25f1437"
                                     "4fe1356d6d51c245e485b576625e7ec6f44c42e9a63a3620ffffffffffffffff")};
    BigNumber private_key_{base::random_bytes<95>()};
};

/// The prefix, a length that counts the whole packet, and the message.
Result<Bytes> plain_packet(ByteView prefix, const google::protobuf::Message& message) {
    const auto body = TRY(castora_protocol::write_to_bytes(message));
    return base::concat(prefix, base::be_bytes<std::uint32_t>(prefix.size() + length_size + body.size()), body);
}

Result<Bytes> client_hello(ByteView public_key) {
    constexpr int client_product = 0;
    constexpr int macos_platform = 1;
    keyexchange::ClientHello hello;
    auto& build = *hello.mutable_build_info();
    build.set_product(client_product);
    build.add_product_flags(keyexchange::PRODUCT_FLAGS_NONE);
    build.set_platform(macos_platform);
    build.set_version(version::spotify_build_number);
    hello.add_supported_cryptosuites(keyexchange::CRYPTOSUITE_SHANNON);
    auto& diffie_hellman = *hello.mutable_login_crypto_hello()->mutable_diffie_hellman();
    diffie_hellman.set_gc(std::string(base::as_text(public_key)));
    diffie_hellman.set_known_server_keys(1);
    hello.set_client_nonce(std::string(base::as_text(base::random_bytes<16>())));
    hello.set_padding("\x1e");
    return plain_packet(base::ByteArray<2>{0, 4}, hello);
}

Result<Bytes> client_response(ByteView challenge) {
    keyexchange::ClientResponsePlaintext response;
    response.mutable_login_crypto_response()->mutable_diffie_hellman()->set_hmac(std::string(base::as_text(challenge)));
    response.mutable_pow_response();
    response.mutable_crypto_response();
    return plain_packet({}, response);
}

Task<Result<>> read_at_least(socket::Stream& stream, Bytes& received, std::size_t size) {
    while (received.size() < size) {
        if (!CO_TRY(co_await socket::read_more(stream, received))) {
            co_return fail(Error::failed_precondition("early eof"));
        }
    }
    co_return {};
}

/// The answer with its length word. Whatever came after it stays in `received`.
Task<Result<Bytes>> read_answer(socket::Stream& stream, Bytes& received) {
    CO_TRY(co_await read_at_least(stream, received, length_size));
    const auto size = CO_TRY(base::ByteReader(received).be<std::uint32_t>());
    if (size < length_size || size > max_answer_size) {
        co_return fail(Error::failed_precondition("invalid length of the key exchange answer"));
    }
    CO_TRY(co_await read_at_least(stream, received, size));
    auto answer = base::to_bytes(std::span(received).first(size));
    received.erase(received.begin(), received.begin() + size);
    co_return answer;
}

Result<Bytes> verified_remote_key(ByteView answer, ByteView server_key_modulus) {
    const auto message =
        TRY(castora_protocol::parse_from_bytes<keyexchange::APResponseMessage>(answer.subspan(length_size)));
    const auto& offer = message.challenge().login_crypto_challenge().diffie_hellman();
    if (!base::verify_rsa_sha1(server_key_modulus, base::as_bytes(offer.gs()), base::as_bytes(offer.gs_signature()))) {
        return fail(Error::failed_precondition("server key verification failed"));
    }
    return base::to_bytes(base::as_bytes(offer.gs()));
}

struct Keys {
    base::ByteArray<20> challenge;
    ApCodec codec;
};

Keys compute_keys(ByteView shared_secret, ByteView exchanged) {
    Bytes material;
    for (std::uint8_t block = 1; block <= 5; ++block) {
        base::append(material, base::hmac_sha1(shared_secret, base::concat(exchanged, base::be_bytes(block))));
    }
    const ByteView keys = material;
    return {base::hmac_sha1(keys.first(20), exchanged), ApCodec(keys.subspan(20, 32), keys.subspan(52, 32))};
}

} // namespace

Task<Result<std::shared_ptr<Transport>>> handshake(socket::Stream stream, Bytes server_key_modulus) {
    const DhLocalKeys local_keys;
    const auto hello = CO_TRY(client_hello(local_keys.public_key()));
    CO_TRY(co_await socket::write_all(stream, hello));

    Bytes received;
    const auto answer = CO_TRY(co_await read_answer(stream, received));
    const auto remote_key = CO_TRY(verified_remote_key(answer, server_key_modulus));
    const auto keys = compute_keys(local_keys.shared_secret(remote_key), base::concat(hello, answer));

    const auto response = CO_TRY(client_response(keys.challenge));
    CO_TRY(co_await socket::write_all(stream, response));
    co_return std::make_shared<Transport>(std::move(stream), keys.codec, std::move(received));
}

} // namespace castora_core::connection
