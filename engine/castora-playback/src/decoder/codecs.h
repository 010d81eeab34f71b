#pragma once

#include "castora_playback/decoder.h"
#include "decoder/file_cursor.h"

namespace castora_playback {

std::unique_ptr<Decoder> make_vorbis_decoder(FileCursor file);
std::unique_ptr<Decoder> make_mp3_decoder(FileCursor file);
std::unique_ptr<Decoder> make_flac_decoder(FileCursor file);

/// Fails unless this is mono or stereo at the player's rate.
base::Result<> check_layout(long rate, long channels);

/// Appends frames given as one array for each of one or two channels.
template <class Sample>
void append_planes(Samples& samples, const Sample* const* planes, std::size_t channels, std::size_t frames,
                   double scale = 1) {
    const std::size_t start = samples.size();
    samples.resize(start + frames * channel_count);
    double* out = samples.data() + start;
    const Sample* left = planes[0];
    const Sample* right = planes[channels - 1];
    for (std::size_t frame = 0; frame < frames; ++frame) {
        out[2 * frame] = left[frame] * scale;
        out[2 * frame + 1] = right[frame] * scale;
    }
}

} // namespace castora_playback
