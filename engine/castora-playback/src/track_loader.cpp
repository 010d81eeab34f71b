#include "castora_playback/track_loader.h"

#include "base/async/spawn.h"
#include "castora_audio/decrypted_file.h"
#include "castora_audio/fetch.h"
#include "castora_core/audio_key.h"
#include "castora_metadata/playable.h"

namespace castora_playback {
namespace {

using castora_metadata::Encoding;

/// The service's own header, which comes before the stream in its Ogg files.
constexpr std::uint64_t ogg_header_size = 167;

Codec codec_of(Encoding encoding) {
    switch (encoding) {
    case Encoding::OggVorbis: return Codec::Vorbis;
    case Encoding::Mp3: return Codec::Mp3;
    case Encoding::Flac: return Codec::Flac;
    }
    std::unreachable();
}

base::Task<base::Result<LoadedTrack>> load(castora_core::Session session, castora_core::SpotifyUri uri) {
    auto playable = CO_TRY(co_await castora_metadata::find_playable(session, std::move(uri)));
    const castora_metadata::AudioFile& file = playable.file;

    const auto opening = base::spawn(castora_audio::open_cdn_file(session, file.id));
    const auto key = CO_TRY(co_await session.audio_key().request(file.owner, file.id));
    auto encrypted = CO_TRY(co_await opening.join());

    const std::uint64_t start = file.encoding == Encoding::OggVorbis ? ogg_header_size : 0;
    co_return LoadedTrack{std::move(playable.item), codec_of(file.encoding),
                          std::make_shared<castora_audio::DecryptedFile>(std::move(encrypted), key, start)};
}

} // namespace

TrackLoader spotify_loader(castora_core::Session session) {
    return std::bind_front(load, std::move(session));
}

} // namespace castora_playback
