#pragma once

#include "castora_audio/byte_source.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace castora_audio {

/// The blocks from `first` up to, not including, `end`.
struct BlockRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;

    bool empty() const { return first >= end; }
    bool operator==(const BlockRange&) const = default;
};

/// The part of a remote file that is near its reader, and the decision what to fetch next. Safe from any thread.
class BlockCache final : public ByteSource {
public:
    static constexpr std::size_t block_size = 32 * 1024;
    // The rest are counted in blocks.
    /// Few, because someone waits for them, and a decoder that searches will jump again.
    static constexpr std::uint64_t urgent_request = 2;
    /// On a link that brings this much in the time of a request ahead: Vorbis looks for a position in the 64 KiB
    /// before it, which then takes one round trip instead of two.
    static constexpr std::uint64_t longest_urgent_request = 4;
    static constexpr std::uint64_t ahead_request = 8;
    /// 50 s at 160 kbit/s.
    static constexpr std::uint64_t read_ahead = 32;
    static constexpr std::size_t capacity = 64;
    /// Kept once fetched, as the first block is: a decoder that seeks first looks at the end of the file, and Vorbis
    /// reads its last 64 KiB.
    static constexpr std::uint64_t tail_blocks = 3;

    /// `on_work` is called, from any thread, whenever there may be something new to claim.
    BlockCache(std::uint64_t size, std::function<void()> on_work) : size_(size), on_work_(std::move(on_work)) {}

    std::uint64_t size() const override { return size_; }
    base::Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into,
                                      const std::stop_token& stop) override;

    /// What the reader is waiting for, unless that is already being fetched; `most` blocks of it, within the bounds
    /// above. Every claim must be released.
    BlockRange claim_urgent(std::uint64_t most = urgent_request);
    /// The next gap ahead of a reader that goes straight through the file, at most `most` blocks of it. Nothing
    /// before the first read: a file opened ahead of its turn fetches no more than its start until it is played.
    BlockRange claim_ahead(std::uint64_t most = ahead_request);
    /// The first gap in the end of the file, at most `most` blocks of it, or an empty range when the end is in or
    /// claimed; none before the first read, nor while the reader waits or lacks what an urgent request brings ahead
    /// of it.
    std::optional<BlockRange> claim_tail(std::uint64_t most = tail_blocks);
    /// With an error, a reader that waits for one of these blocks fails.
    void release(BlockRange claim, std::optional<base::Error> error = {});

    /// A whole block; only the file's last may be shorter.
    void store(std::uint64_t index, base::Bytes block);

private:
    /// How many blocks in a row must be read after a jump before it pays to fetch ahead.
    static constexpr std::uint64_t steady_run = 2;

    bool is_gap(std::uint64_t index) const;
    std::uint64_t tail_first() const;
    BlockRange claim_from(std::uint64_t first, std::uint64_t most);
    void move_to(std::uint64_t index);

    const std::uint64_t size_;
    const std::function<void()> on_work_;

    std::mutex mutex_;
    std::condition_variable_any arrived_;
    std::map<std::uint64_t, base::Bytes> blocks_;
    std::set<std::uint64_t> claimed_;
    std::uint64_t position_ = 0;
    std::uint64_t run_ = steady_run;
    bool read_ = false;
    bool waiting_ = false;
    std::optional<base::Error> failure_;
};

} // namespace castora_audio
