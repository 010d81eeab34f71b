#include "base/handle.h"
#include "decoder/codecs.h"

#include <FLAC/stream_decoder.h>
#include <cmath>

namespace castora_playback {
namespace {

class FlacDecoder final : public Decoder {
public:
    explicit FlacDecoder(FileCursor file) : file_(std::move(file)) {}

private:
    base::Result<bool> start_at(std::uint64_t frame) override {
        if (!flac_ ||
            FLAC__stream_decoder_init_stream(flac_.get(), read, seek, tell, length, at_end, take_block, take_metadata,
                                             take_error, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
            !FLAC__stream_decoder_process_until_end_of_metadata(flac_.get()) || !info_) {
            return file_.fail("not a FLAC file");
        }
        TRY(check_layout(info_->sample_rate, info_->channels));
        if (info_->total_samples > 0 && frame >= info_->total_samples) {
            return false;
        }
        position_ = frame;
        if (frame > 0 && !FLAC__stream_decoder_seek_absolute(flac_.get(), frame)) {
            return file_.fail("cannot seek in the FLAC stream");
        }
        return true;
    }

    base::Result<bool> decode_into(Samples& samples) override {
        // A seek has already delivered its block.
        while (block_.empty() && !damaged_) {
            if (FLAC__stream_decoder_get_state(flac_.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) {
                if (!file_.status() || position_ < info_->total_samples) {
                    return file_.fail("the FLAC stream is cut short");
                }
                return false;
            }
            if (!FLAC__stream_decoder_process_single(flac_.get())) {
                damaged_ = true;
            }
        }
        if (damaged_) {
            return file_.fail("the FLAC stream is damaged");
        }
        samples.insert(samples.end(), block_.begin(), block_.end());
        position_ += block_.size() / channel_count;
        block_.clear();
        // A tag may follow the last block, and would read as damage.
        return position_ != info_->total_samples;
    }

    static FlacDecoder& self(void* data) { return *static_cast<FlacDecoder*>(data); }

    static FLAC__StreamDecoderWriteStatus take_block(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const* planes, void* data) {
        const FLAC__FrameHeader& header = frame->header;
        if (!check_layout(header.sample_rate, header.channels)) {
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        append_planes(self(data).block_, planes, header.channels, header.blocksize,
                      std::ldexp(1.0, 1 - static_cast<int>(header.bits_per_sample)));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void take_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data) {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
            self(data).info_ = metadata->data.stream_info;
        }
    }
    static void take_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        self(data).damaged_ = true;
    }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte* buffer, std::size_t* count,
                                              void* data) {
        // Left alone, the library would search the whole file for something it can read.
        if (self(data).damaged_) {
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *count = self(data).file_.read(buffer, *count);
        return *count > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data) {
        return self(data).file_.seek(static_cast<std::int64_t>(offset), SEEK_SET) < 0
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_ERROR
                   : FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
        *offset = self(data).file_.position();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* size, void* data) {
        *size = self(data).file_.size();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool at_end(const FLAC__StreamDecoder*, void* data) { return self(data).file_.at_end(); }

    FileCursor file_;
    std::optional<FLAC__StreamMetadata_StreamInfo> info_;
    Samples block_;
    std::uint64_t position_ = 0;
    bool damaged_ = false;
    base::Handle<FLAC__StreamDecoder, FLAC__stream_decoder_delete> flac_{FLAC__stream_decoder_new()};
};

} // namespace

std::unique_ptr<Decoder> make_flac_decoder(FileCursor file) {
    return std::make_unique<FlacDecoder>(std::move(file));
}

} // namespace castora_playback
