#include "decoder/codecs.h"

#include <cerrno>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace castora_playback {
namespace {

class VorbisDecoder final : public Decoder {
public:
    explicit VorbisDecoder(FileCursor file) : file_(std::move(file)) {}
    ~VorbisDecoder() override { ov_clear(&vorbis_); }

private:
    base::Result<bool> start_at(std::uint64_t frame) override {
        // Given a way to seek, the library first reads the end of the file, which costs a round trip.
        const ov_callbacks callbacks{.read_func = read, .seek_func = frame > 0 ? seek : nullptr, .tell_func = tell};
        if (ov_open_callbacks(&file_, &vorbis_, nullptr, 0, callbacks) != 0) {
            return file_.fail("not an Ogg Vorbis file");
        }
        TRY(file_.status());
        TRY(channels());
        if (frame == 0) {
            return true;
        }
        if (std::cmp_greater_equal(frame, ov_pcm_total(&vorbis_, -1))) {
            return false;
        }
        if (ov_pcm_seek(&vorbis_, static_cast<ogg_int64_t>(frame)) != 0) {
            return file_.fail("cannot seek in the Vorbis stream");
        }
        return true;
    }

    base::Result<bool> decode_into(Samples& samples) override {
        float** planes = nullptr;
        const auto room = static_cast<int>(packet_frames - samples.size() / channel_count);
        const long frames = ov_read_float(&vorbis_, &planes, room, nullptr);
        if (frames < 0) {
            return file_.fail("the Vorbis stream is damaged");
        }
        if (frames == 0) {
            if (ogg_stream_eos(&vorbis_.os) == 0) {
                return file_.fail("the Vorbis stream is cut short");
            }
            return false;
        }
        const std::size_t plane_count = TRY(channels());
        append_planes(samples, planes, plane_count, frames);
        return true;
    }

    /// A file may chain streams of different layouts.
    base::Result<std::size_t> channels() {
        const vorbis_info* info = ov_info(&vorbis_, -1);
        TRY(check_layout(info->rate, info->channels));
        return info->channels;
    }

    static std::size_t read(void* buffer, std::size_t size, std::size_t count, void* cursor) {
        auto& file = *static_cast<FileCursor*>(cursor);
        const std::size_t got = file.read(buffer, size * count);
        errno = file.status() ? 0 : EIO;
        return got / size;
    }
    static int seek(void* cursor, ogg_int64_t offset, int whence) {
        return static_cast<FileCursor*>(cursor)->seek(offset, whence) < 0 ? -1 : 0;
    }
    static long tell(void* cursor) { return static_cast<long>(static_cast<FileCursor*>(cursor)->position()); }

    FileCursor file_;
    OggVorbis_File vorbis_{};
};

} // namespace

std::unique_ptr<Decoder> make_vorbis_decoder(FileCursor file) {
    return std::make_unique<VorbisDecoder>(std::move(file));
}

} // namespace castora_playback
