#include "airplay/rtsp.h"

namespace corvane::airplay {

Result<Channel, RtspError> Channel::connect(const std::string& host, std::uint16_t port, Duration limit) {
    auto stream = TRY(TcpStream::connect(host, port, limit));
    return Channel(std::move(stream), fmt::format("{}:{}", host, port), limit);
}

Channel::Channel(TcpStream stream, std::string authority, Duration limit)
    : stream_(std::move(stream)), authority_(std::move(authority)), limit_(limit) {}

Result<void, RtspError> Channel::secure(const Key& write_key, const Key& read_key) {
    if (!plaintext_.empty()) {
        return fail(RtspError::unauthenticated_data());
    }
    write_cipher_.emplace(write_key);
    read_cipher_.emplace(read_key);
    return {};
}

Result<Response, RtspError> Channel::request(const Request& request) {
    TRY(send_all(encode_request(request, authority_, ++cseq_)));
    const auto deadline = now() + limit_;
    while (true) {
        auto reply = TRY(read_message_generic(deadline));
        if (!answers_earlier_request(reply, cseq_)) {
            return Response::from(std::move(reply));
        }
    }
}

Result<void, RtspError> Channel::send_all(ByteView bytes) {
    TRY(stream_.write_all(write_cipher_ ? write_cipher_->seal_frames(bytes) : bytes, now() + limit_));
    return {};
}

Result<Message, RtspError> Channel::read_message_generic(Instant deadline) {
    while (true) {
        if (auto message = TRY(take_message(plaintext_))) {
            return std::move(*message);
        }
        TRY(receive(deadline));
    }
}

Result<void, RtspError> Channel::receive(Instant deadline) {
    base::ByteArray<8192> buffer;
    const auto count = TRY(stream_.read_some(buffer, deadline));
    if (count == 0) {
        return fail(RtspError::closed());
    }
    base::append(read_cipher_ ? ciphertext_ : plaintext_, ByteView(buffer).first(count));
    if (read_cipher_) {
        base::append(plaintext_, TRY(read_cipher_->open_frames(ciphertext_)));
    }
    return {};
}

} // namespace corvane::airplay
