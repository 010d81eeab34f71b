#pragma once

#include "base/async/task.h"
#include "castora_core/file_id.h"
#include "castora_core/session.h"
#include "castora_metadata/audio_item.h"

namespace castora_metadata {

enum class Encoding { OggVorbis, Mp3, Flac };

struct AudioFile {
    /// The item that the file's key is asked for: the track itself, or an alternative release of it.
    castora_core::SpotifyId owner;
    castora_core::FileId id;
    Encoding encoding;
};

struct Playable {
    AudioItem item;
    AudioFile file;
};

/// Looks a track or an episode up and chooses its file. A track that is restricted, or has no file we can decode, keeps
/// its own description and takes the file of the first alternative that has one.
base::Task<base::Result<Playable>> find_playable(castora_core::Session session, castora_core::SpotifyUri uri);

} // namespace castora_metadata
