#pragma once

#include "base/async/task.h"
#include "castora_audio/byte_source.h"
#include "castora_metadata/audio_item.h"
#include "castora_playback/decoder.h"

#include <functional>

namespace castora_core {
class Session;
}

namespace castora_playback {

/// A track whose file can be read.
struct LoadedTrack {
    castora_metadata::AudioItem item;
    Codec codec;
    /// Its last owner must be on the runtime's thread.
    std::shared_ptr<castora_audio::ByteSource> file;
};

using TrackLoader = std::function<base::Task<base::Result<LoadedTrack>>(castora_core::SpotifyUri)>;

/// Loads from Spotify: the metadata, then the key side by side with the start of the file.
TrackLoader spotify_loader(castora_core::Session session);

} // namespace castora_playback
