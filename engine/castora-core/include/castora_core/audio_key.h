#pragma once

#include "base/async/channel.h"
#include "base/async/runtime.h"
#include "castora_core/component.h"
#include "castora_core/spotify_id.h"

namespace castora_core {

/// The AES-128 key of one audio file.
using AudioKey = base::ByteArray<16>;

/// Holds key requests back for longer and longer while the access point refuses or ignores them.
struct KeyGate {
    std::optional<base::Instant> until;
    std::uint32_t failures = 0;

    /// Closes the gate and returns for how long.
    std::chrono::seconds failed(base::Instant now);
};

class AudioKeyManager : public Component {
public:
    explicit AudioKeyManager(SessionWeak session) : Component(std::move(session), "AudioKeyManager") {}

    /// Makes up to four attempts of 1.5 s, each after waiting at the gate that all requests share. One that finds the
    /// connection being replaced waits up to 1.5 s for the new one first.
    base::Task<Result<AudioKey>> request(SpotifyId track, FileId file);

    /// Takes an `AesKey` or `AesKeyError` packet.
    Result<> dispatch(PacketType type, base::ByteView payload);

private:
    struct KeyFailure;
    using Attempt = Result<AudioKey, KeyFailure>;
    /// The key, or the code that it was refused with.
    using Answer = Result<AudioKey, std::uint16_t>;

    base::Task<Attempt> request_once(SpotifyId track, FileId file);
    Result<> send_key_request(std::uint32_t sequence, const SpotifyId& track, const FileId& file) const;

    std::uint32_t sequence_ = 0;
    std::map<std::uint32_t, base::Sender<Result<Answer>>> pending_;
    KeyGate gate_;
};

} // namespace castora_core
