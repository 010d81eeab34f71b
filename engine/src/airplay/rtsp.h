#pragma once

#include "airplay/crypto.h"
#include "airplay/rtsp_message.h"
#include "airplay/socket.h"

namespace corvane::airplay {

/// A connection to a receiver that carries whole messages, in the clear at first and encrypted after
/// `secure`. Calls block for at most the channel's time limit. For one thread at a time.
class Channel {
public:
    static Result<Channel, RtspError> connect(const std::string& host, std::uint16_t port, Duration limit);
    /// `authority` is the receiver's "host:port".
    Channel(TcpStream stream, std::string authority, Duration limit);

    /// Fails when bytes that came in the clear are still unread: they would pass for authenticated ones.
    Result<void, RtspError> secure(const Key& write_key, const Key& read_key);

    /// Numbers the request, sends it and returns its reply, whatever the status. Late replies to requests
    /// that timed out are passed over.
    Result<Response, RtspError> request(const Request& request);

    Result<void, RtspError> send_all(ByteView bytes);
    Result<Message, RtspError> read_message_generic(Instant deadline);

    IoResult<std::string> peer_address() const { return stream_.peer_address(); }
    void set_limit(Duration limit) { limit_ = limit; }
    /// Ends the connection, and with it any call that waits. Safe from any thread.
    void interrupt() { stream_.interrupt(); }

private:
    Result<void, RtspError> receive(Instant deadline);

    TcpStream stream_;
    std::string authority_;
    Duration limit_;
    std::uint32_t cseq_ = 0;
    std::optional<ChannelCipher> write_cipher_;
    std::optional<ChannelCipher> read_cipher_;
    Bytes plaintext_;
    Bytes ciphertext_;
};

} // namespace corvane::airplay
