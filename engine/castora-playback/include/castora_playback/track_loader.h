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
/// Names the track that is likely to be loaded next, so that what its load needs before the audio can be looked up
/// while the current one plays. Naming another lets the last one go.
using TrackLookAhead = std::function<void(castora_core::SpotifyUri)>;

struct SpotifyLoader {
    TrackLoader load;
    TrackLookAhead look_ahead;
};

/// Loads from Spotify: the metadata and the file's addresses, then the key side by side with the start of the file.
/// The metadata and the addresses of the track looked ahead to are asked for at once, and its key and the start of its
/// file once the files being loaded have what every reader needs first; a file so opened fetches no more until it is
/// read. A load of the track starts from what came, unless the lookups failed; addresses that have expired by then
/// are asked for again.
SpotifyLoader spotify_loader(castora_core::Session session);

} // namespace castora_playback
