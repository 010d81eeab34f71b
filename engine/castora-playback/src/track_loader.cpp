#include "castora_playback/track_loader.h"

#include "base/async/spawn.h"
#include "castora_audio/decrypted_file.h"
#include "castora_audio/fetch.h"
#include "castora_core/audio_key.h"
#include "castora_core/cdn_url.h"
#include "castora_metadata/playable.h"

#include <optional>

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

/// What a load needs before the file's first bytes, none of which depends on where the track is to start.
struct Resolved {
    castora_metadata::Playable playable;
    castora_core::CdnUrl addresses;
};

base::Task<base::Result<Resolved>> resolve(castora_core::Session session, castora_core::SpotifyUri uri) {
    auto playable = CO_TRY(co_await castora_metadata::find_playable(session, std::move(uri)));
    auto addresses = CO_TRY(co_await castora_core::CdnUrl::resolve(session, playable.file.id));
    co_return Resolved{std::move(playable), std::move(addresses)};
}

/// Lives on the runtime's thread.
class Loader {
public:
    explicit Loader(castora_core::Session session) : session_(std::move(session)) {}

    void look_ahead(castora_core::SpotifyUri uri) {
        if (!ahead_ || ahead_->uri != uri) {
            auto task = base::spawn(resolve(session_, uri));
            ahead_.emplace(std::move(uri), std::move(task));
        }
    }

    static base::Task<base::Result<LoadedTrack>> load(std::shared_ptr<Loader> self, castora_core::SpotifyUri uri) {
        const castora_core::Session session = self->session_;
        auto resolved = co_await self->take(uri);
        if (!resolved) {
            auto playable = CO_TRY(co_await castora_metadata::find_playable(session, uri));
            auto addresses = CO_TRY(co_await castora_core::CdnUrl::resolve(session, playable.file.id));
            resolved.emplace(std::move(playable), std::move(addresses));
        } else if (!resolved->addresses.try_get_urls()) {
            resolved->addresses = CO_TRY(co_await castora_core::CdnUrl::resolve(session, resolved->playable.file.id));
        }
        auto& [playable, addresses] = *resolved;
        const castora_metadata::AudioFile& file = playable.file;

        const auto opening = base::spawn(castora_audio::open_cdn_file(session, std::move(addresses)));
        const auto key = CO_TRY(co_await session.audio_key().request(file.owner, file.id));
        auto encrypted = CO_TRY(co_await opening.join());

        const std::uint64_t start = file.encoding == Encoding::OggVorbis ? ogg_header_size : 0;
        co_return LoadedTrack{std::move(playable.item), codec_of(file.encoding),
                              std::make_shared<castora_audio::DecryptedFile>(std::move(encrypted), key, start)};
    }

private:
    struct Ahead {
        castora_core::SpotifyUri uri;
        base::TaskHandle<base::Result<Resolved>> task;
    };

    /// What was looked up ahead for the track, unless it failed. It serves one load.
    base::Task<std::optional<Resolved>> take(const castora_core::SpotifyUri& uri) {
        if (!ahead_ || ahead_->uri != uri) {
            co_return std::nullopt;
        }
        // Owned here: the handle's end would cancel the task, and the wait with it.
        const Ahead ahead = std::move(*ahead_);
        ahead_.reset();
        auto resolved = co_await ahead.task.join();
        if (!resolved) {
            co_return std::nullopt;
        }
        co_return std::move(*resolved);
    }

    castora_core::Session session_;
    std::optional<Ahead> ahead_;
};

} // namespace

SpotifyLoader spotify_loader(castora_core::Session session) {
    auto loader = std::make_shared<Loader>(std::move(session));
    return {.load = std::bind_front(&Loader::load, loader),
            .look_ahead = [loader](castora_core::SpotifyUri uri) { loader->look_ahead(std::move(uri)); }};
}

} // namespace castora_playback
