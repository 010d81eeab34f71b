#include "base/handle.h"
#include "decoder/codecs.h"

#include <mpg123.h>

namespace castora_playback {
namespace {

/// The audio frames in one MPEG-1 Layer III frame.
constexpr off_t mpeg_frame = 1152;

class Mp3Decoder final : public Decoder {
public:
    explicit Mp3Decoder(FileCursor file) : file_(std::move(file)) {}

private:
    base::Result<bool> start_at(std::uint64_t frame) override {
        TRY(read_header());
        if (length_ > 0 && std::cmp_greater_equal(frame, length_)) {
            return false;
        }
        if (frame > 0) {
            const auto target = static_cast<off_t>(frame);
            index_constant_bitrate(target);
            if (mpg123_seek(mp3_.get(), target, SEEK_SET) < 0) {
                return end();
            }
        }
        return true;
    }

    base::Result<> read_header() {
        // Looking for a tag at the end of the file would cost a round trip.
        constexpr long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_FORCE_FLOAT |
                               MPG123_SKIP_ID3V2 | MPG123_NO_PEEK_END | MPG123_FORCE_SEEKABLE;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (!mp3_ || mpg123_param(mp3_.get(), MPG123_FLAGS, flags, 0) != MPG123_OK ||
            mpg123_format_all(mp3_.get()) != MPG123_OK ||
            mpg123_replace_reader_handle(mp3_.get(), read, seek, nullptr) != MPG123_OK ||
            mpg123_open_handle(mp3_.get(), &file_) != MPG123_OK ||
            mpg123_getformat(mp3_.get(), &rate, &channels, &encoding) != MPG123_OK ||
            mpg123_info(mp3_.get(), &header_) != MPG123_OK || header_.layer != 3 || encoding != MPG123_ENC_FLOAT_32) {
            return file_.fail("not an MP3 file");
        }
        length_ = mpg123_length(mp3_.get());
        return check_layout(rate, channels);
    }

    /// The library finds a position by walking every frame before it, which would download them all. At a constant
    /// bitrate the place of a frame just ahead of the target is known to within a byte, and it resynchronises there.
    void index_constant_bitrate(off_t target) {
        constexpr off_t run_up = 16;
        const off_t landing = target / mpeg_frame - run_up;
        const off_t first = mpg123_framepos(mp3_.get());
        if (landing > 0 && has_constant_bitrate(first)) {
            std::array offsets{first, first + bytes_for(landing * mpeg_frame) - 1};
            mpg123_set_index(mp3_.get(), offsets.data(), landing, offsets.size());
        }
    }

    /// Some encoders call every file variable, so the size decides where the length is known.
    bool has_constant_bitrate(off_t first) const {
        if (length_ <= 0) {
            return header_.vbr == MPG123_CBR && header_.bitrate > 0;
        }
        const off_t padding = static_cast<off_t>(file_.size()) - first - bytes_for(length_);
        return padding >= 0 && padding < bytes_for(4 * mpeg_frame);
    }

    off_t bytes_for(off_t frames) const { return frames * header_.bitrate * (1000 / 8) / sample_rate; }

    base::Result<bool> decode_into(Samples& samples) override {
        std::array<float, packet_frames * channel_count> buffer;
        const std::size_t room = buffer.size() - samples.size();
        std::size_t bytes = 0;
        const int status = mpg123_read(mp3_.get(), buffer.data(), room * sizeof(float), &bytes);
        // Files often end inside their last frame, or in a tag that the library does not know.
        if (status != MPG123_OK && !file_.at_end()) {
            return file_.fail("the MP3 stream is damaged");
        }
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + bytes / sizeof(float));
        return status == MPG123_OK ? true : end();
    }

    base::Result<bool> end() {
        TRY(file_.status());
        if (mpg123_tell(mp3_.get()) + 2 * mpeg_frame < length_) {
            return file_.fail("the MP3 stream is cut short");
        }
        return false;
    }

    /// The library takes a short read for the end of the file.
    static ssize_t read(void* cursor, void* buffer, std::size_t count) {
        std::size_t total = 0;
        for (std::size_t got = 1; got > 0 && total < count; total += got) {
            got = static_cast<FileCursor*>(cursor)->read(static_cast<char*>(buffer) + total, count - total);
        }
        return static_cast<ssize_t>(total);
    }
    static off_t seek(void* cursor, off_t offset, int whence) {
        return static_cast<FileCursor*>(cursor)->seek(offset, whence);
    }

    FileCursor file_;
    base::Handle<mpg123_handle, mpg123_delete> mp3_{mpg123_new(nullptr, nullptr)};
    mpg123_frameinfo header_{};
    /// In audio frames; not positive when the file does not state it.
    off_t length_ = 0;
};

} // namespace

std::unique_ptr<Decoder> make_mp3_decoder(FileCursor file) {
    return std::make_unique<Mp3Decoder>(std::move(file));
}

} // namespace castora_playback
