#include "castora_playback/track_loader.h"

#include "base/async/notifier.h"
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
    /// Once the start of the file and its key are in as well.
    std::optional<LoadedTrack> loaded;
};

base::Task<base::Result<Resolved>> resolve(castora_core::Session session, castora_core::SpotifyUri uri) {
    auto playable = CO_TRY(co_await castora_metadata::find_playable(session, std::move(uri)));
    auto addresses = CO_TRY(co_await castora_core::CdnUrl::resolve(session, playable.file.id));
    co_return Resolved{std::move(playable), std::move(addresses), std::nullopt};
}

/// The key side by side with the start of the file.
base::Task<base::Result<LoadedTrack>> open(castora_core::Session session, const castora_metadata::Playable& playable,
                                           castora_core::CdnUrl addresses, castora_audio::OpenOptions options) {
    const castora_metadata::AudioFile& file = playable.file;
    const auto opening = base::spawn(castora_audio::open_cdn_file(session, std::move(addresses), std::move(options)));
    const auto key = CO_TRY(co_await session.audio_key().request(file.owner, file.id));
    auto encrypted = CO_TRY(co_await opening.join());

    const std::uint64_t start = file.encoding == Encoding::OggVorbis ? ogg_header_size : 0;
    co_return LoadedTrack{playable.item, codec_of(file.encoding),
                          std::make_shared<castora_audio::DecryptedFile>(std::move(encrypted), key, start)};
}

/// Lives on the runtime's thread.
class Loader {
public:
    explicit Loader(castora_core::Session session) : session_(std::move(session)) {}

    void look_ahead(castora_core::SpotifyUri uri) {
        if (!ahead_ || ahead_->uri != uri) {
            auto task = base::spawn(prepare_ahead(uri));
            ahead_.emplace(std::move(uri), std::move(task));
        }
    }

    static base::Task<base::Result<LoadedTrack>> load(std::shared_ptr<Loader> self, castora_core::SpotifyUri uri) {
        const castora_core::Session session = self->session_;
        auto resolved = co_await self->take(uri);
        if (resolved && resolved->loaded) {
            co_return std::move(*resolved->loaded);
        }
        auto settling = self->settling();
        if (!resolved) {
            auto playable = CO_TRY(co_await castora_metadata::find_playable(session, uri));
            auto addresses = CO_TRY(co_await castora_core::CdnUrl::resolve(session, playable.file.id));
            resolved.emplace(std::move(playable), std::move(addresses));
        } else if (!resolved->addresses.try_get_urls()) {
            resolved->addresses = CO_TRY(co_await castora_core::CdnUrl::resolve(session, resolved->playable.file.id));
        }
        co_return co_await open(session, resolved->playable, std::move(resolved->addresses),
                                {.settling = std::move(settling)});
    }

private:
    struct Ahead {
        castora_core::SpotifyUri uri;
        base::TaskHandle<base::Result<Resolved>> task;
    };

    /// The loads whose files still fetch what every reader needs first. It lives as long as the last of them.
    struct Settling {
        int count = 0;
        base::Notifier changed;
    };

    /// Counts a load among them for as long as it, and then its file, holds this.
    std::shared_ptr<void> settling() {
        ++settling_->count;
        return {nullptr, [settling = settling_](std::nullptr_t) {
                    --settling->count;
                    settling->changed.notify_all();
                }};
    }

    /// The lookups at once; the start of the file and its key once no load's file fetches what every reader needs
    /// first, so that a slow link brings the start and the end of the track that plays first.
    base::Task<base::Result<Resolved>> prepare_ahead(castora_core::SpotifyUri uri) {
        auto resolved = CO_TRY(co_await resolve(session_, std::move(uri)));
        co_await settling_->changed.wait_until([this] { return settling_->count == 0; });
        // A copy: a load that follows a failure goes on from the addresses.
        if (auto loaded = co_await open(session_, resolved.playable, resolved.addresses, {.ahead = true})) {
            resolved.loaded = std::move(*loaded);
        }
        co_return resolved;
    }

    /// What was looked up and fetched ahead for the track, unless the lookups failed. It serves one load.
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
    std::shared_ptr<Settling> settling_ = std::make_shared<Settling>();
    std::optional<Ahead> ahead_;
};

} // namespace

SpotifyLoader spotify_loader(castora_core::Session session) {
    auto loader = std::make_shared<Loader>(std::move(session));
    return {.load = std::bind_front(&Loader::load, loader),
            .look_ahead = [loader](castora_core::SpotifyUri uri) { loader->look_ahead(std::move(uri)); }};
}

} // namespace castora_playback
