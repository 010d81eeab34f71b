#include "block_cache.h"

#include <algorithm>

namespace castora_audio {

base::Result<std::size_t> BlockCache::read_at(std::uint64_t offset, std::span<std::uint8_t> into,
                                              const std::stop_token& stop) {
    if (offset >= size_) {
        return 0;
    }
    const std::uint64_t index = offset / block_size;
    std::unique_lock lock(mutex_);
    if (!std::exchange(read_, true)) {
        on_work_();
    }
    move_to(index);
    if (!blocks_.contains(index)) {
        waiting_ = true;
        failure_.reset();
        on_work_();
        arrived_.wait(lock, stop, [&] { return blocks_.contains(index) || failure_; });
        waiting_ = false;
        if (!blocks_.contains(index)) {
            return base::fail(failure_.value_or(base::Error::cancelled("the read was called off")));
        }
    }
    const base::ByteView rest = base::ByteView(blocks_[index]).subspan(offset % block_size);
    const std::size_t count = std::min(rest.size(), into.size());
    std::ranges::copy(rest.first(count), into.begin());
    return count;
}

BlockRange BlockCache::claim_urgent(std::uint64_t most) {
    const std::scoped_lock lock(mutex_);
    return waiting_ && !failure_ ? claim_from(position_, std::clamp(most, urgent_request, longest_urgent_request))
                                 : BlockRange{};
}

BlockRange BlockCache::claim_ahead(std::uint64_t most) {
    const std::scoped_lock lock(mutex_);
    // A reader that has run dry is the urgent request's business, which gives up in the end.
    if (!read_ || run_ < steady_run || !blocks_.contains(position_)) {
        return {};
    }
    for (std::uint64_t index = position_; index < position_ + read_ahead; ++index) {
        if (is_gap(index)) {
            return claim_from(index, std::clamp<std::uint64_t>(most, 1, ahead_request));
        }
    }
    return {};
}

std::optional<BlockRange> BlockCache::claim_tail(std::uint64_t most) {
    const std::scoped_lock lock(mutex_);
    if (!read_) {
        return std::nullopt;
    }
    for (std::uint64_t index = position_; index < position_ + urgent_request; ++index) {
        if (index * block_size < size_ && !blocks_.contains(index)) {
            return std::nullopt;
        }
    }
    const std::uint64_t end = tail_first() + tail_blocks;
    for (std::uint64_t index = tail_first(); index < end; ++index) {
        if (is_gap(index)) {
            return claim_from(index, std::clamp<std::uint64_t>(most, 1, end - index));
        }
    }
    return BlockRange{};
}

void BlockCache::release(BlockRange claim, std::optional<base::Error> error) {
    const std::scoped_lock lock(mutex_);
    claimed_.erase(claimed_.lower_bound(claim.first), claimed_.lower_bound(claim.end));
    if (error && position_ >= claim.first && position_ < claim.end) {
        failure_ = std::move(error);
        arrived_.notify_all();
    }
    on_work_();
}

void BlockCache::store(std::uint64_t index, base::Bytes block) {
    const std::scoped_lock lock(mutex_);
    blocks_[index] = std::move(block);
    if (blocks_.size() > capacity) {
        // The first block and the tail stay: every seek reads them again.
        const auto lowest = blocks_.upper_bound(0);
        const auto highest = std::prev(blocks_.lower_bound(tail_first()));
        const bool far_behind = lowest->first + (capacity - read_ahead - ahead_request) / 2 < position_;
        blocks_.erase(far_behind ? lowest : highest);
    }
    if (index == position_) {
        arrived_.notify_all();
    }
}

bool BlockCache::is_gap(std::uint64_t index) const {
    return index * block_size < size_ && !blocks_.contains(index) && !claimed_.contains(index);
}

std::uint64_t BlockCache::tail_first() const {
    const std::uint64_t count = (size_ + block_size - 1) / block_size;
    return std::max<std::uint64_t>(count, tail_blocks + 1) - tail_blocks;
}

BlockRange BlockCache::claim_from(std::uint64_t first, std::uint64_t most) {
    BlockRange claim{first, first};
    while (claim.end < first + most && is_gap(claim.end)) {
        claimed_.insert(claim.end++);
    }
    return claim;
}

void BlockCache::move_to(std::uint64_t index) {
    if (index != position_) {
        run_ = index == position_ + 1 ? run_ + 1 : 0;
        position_ = index;
        on_work_();
    }
}

} // namespace castora_audio
