#include "block_cache.h"
#include "content_range.h"

#include <future>
#include <gtest/gtest.h>

namespace castora_audio {
namespace {

constexpr std::uint64_t block_size = BlockCache::block_size;

class BlockCacheTest : public testing::Test {
protected:
    void fill(BlockRange claim) {
        for (std::uint64_t index = claim.first; index < claim.end; ++index) {
            cache_.store(index, base::Bytes(block_size, static_cast<std::uint8_t>(index)));
        }
        cache_.release(claim);
    }

    /// The first byte of the block, read on another thread.
    std::future<base::Result<int>> read(std::uint64_t index) {
        return std::async(std::launch::async, [this, index]() -> base::Result<int> {
            base::ByteArray<1> byte{};
            TRY(cache_.read_at(index * block_size, byte, stop_.get_token()));
            return byte[0];
        });
    }

    BlockRange wait_for_urgent_claim() {
        BlockRange claim;
        while ((claim = cache_.claim_urgent()).empty()) {
            std::this_thread::yield();
        }
        return claim;
    }

    BlockCache cache_{1000 * block_size, [] {}};
    std::stop_source stop_;
};

TEST_F(BlockCacheTest, StaysABoundedStretchAheadAndForgetsWhatIsFarBehind) {
    fill({0, 2});
    std::uint64_t fetched = 2;
    for (std::uint64_t index = 0; index < 200; ++index) {
        ASSERT_EQ(read(index).get(), index);
        for (BlockRange claim; !(claim = cache_.claim_ahead()).empty(); fill(claim)) {
            ASSERT_EQ(claim, (BlockRange{fetched, fetched + BlockCache::ahead_request}));
            fetched = claim.end;
        }
        ASSERT_LT(fetched, index + BlockCache::read_ahead + BlockCache::ahead_request);
    }
    EXPECT_EQ(read(0).get(), 0);

    auto forgotten = read(5);
    const BlockRange claim = wait_for_urgent_claim();
    EXPECT_EQ(claim, (BlockRange{5, 7}));
    fill(claim);
    EXPECT_EQ(forgotten.get(), 5);
    EXPECT_TRUE(cache_.claim_ahead().empty()) << "a decoder that jumps may be searching";
}

TEST_F(BlockCacheTest, KeepsTheEndOfTheFileForSeeksOnceTheReaderHasSomethingAhead) {
    fill({0, 2});
    EXPECT_EQ(cache_.claim_tail(), std::nullopt) << "not read yet: opened ahead of its turn";
    EXPECT_TRUE(cache_.claim_ahead().empty());
    EXPECT_EQ(read(0).get(), 0);
    const BlockRange tail = cache_.claim_tail().value();
    EXPECT_EQ(tail, (BlockRange{1000 - BlockCache::tail_blocks, 1000}));
    EXPECT_TRUE(cache_.claim_tail().value().empty()) << "claimed";
    fill(tail);
    // Far more than the cache holds, straight through and then jumping about.
    for (std::uint64_t index = 0; index < 300; index += index < 200 ? 1 : 7) {
        auto block = read(index);
        while (block.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            if (const BlockRange claim = cache_.claim_urgent(); !claim.empty()) {
                fill(claim);
            }
        }
        ASSERT_EQ(block.get(), static_cast<std::uint8_t>(index));
        for (BlockRange claim; !(claim = cache_.claim_ahead()).empty(); fill(claim)) {
        }
    }
    for (std::uint64_t index : {std::uint64_t{0}, tail.first, tail.end - 1}) {
        auto block = read(index);
        ASSERT_EQ(block.wait_for(std::chrono::seconds(5)), std::future_status::ready) << index << " was forgotten";
        EXPECT_EQ(block.get(), static_cast<std::uint8_t>(index));
    }
}

TEST_F(BlockCacheTest, TheEndOfTheFileComesInPiecesWhereTheLinkIsSlow) {
    fill({0, 2});
    EXPECT_EQ(read(0).get(), 0);
    for (std::uint64_t first = 1000 - BlockCache::tail_blocks; first < 1000; ++first) {
        const BlockRange piece = cache_.claim_tail(1).value();
        EXPECT_EQ(piece, (BlockRange{first, first + 1}));
        fill(piece);
    }
    EXPECT_TRUE(cache_.claim_tail(1).value().empty()) << "all in";
}

TEST_F(BlockCacheTest, AnUrgentClaimTakesWhatTheLinkBringsWithinBounds) {
    std::uint64_t first = 500;
    for (const auto [most, blocks] : {std::pair<std::uint64_t, std::uint64_t>{0, 2}, {3, 3}, {100, 4}}) {
        auto waiting = read(first);
        BlockRange claim;
        while ((claim = cache_.claim_urgent(most)).empty()) {
            std::this_thread::yield();
        }
        EXPECT_EQ(claim, (BlockRange{first, first + blocks})) << most;
        fill(claim);
        EXPECT_EQ(waiting.get(), static_cast<std::uint8_t>(first));
        first += 100;
    }
}

TEST_F(BlockCacheTest, AWaitEndsWithItsOwnFailureOrAStop) {
    auto abandoned = read(999);
    const BlockRange stale = wait_for_urgent_claim();
    EXPECT_EQ(stale, (BlockRange{999, 1000}));
    stop_.request_stop();
    EXPECT_EQ(abandoned.get().error().kind, base::ErrorKind::Cancelled);

    stop_ = {};
    auto current = read(40);
    const BlockRange claim = wait_for_urgent_claim();
    cache_.release(stale, base::Error::unavailable("elsewhere"));
    cache_.release(claim, base::Error::unavailable("here"));
    EXPECT_EQ(current.get().error().message, "here");
}

TEST(ContentRange, AcceptsOnlyARangeInsideAKnownTotal) {
    EXPECT_EQ(ContentRange::parse("bytes 5-9/10"), (ContentRange{5, 10, 10}));
    for (const auto* text : {"", "bytes ", "bytes */10", "bytes 0-9/*", "bytes 0-10/10", "bytes 6-5/10", "items 0-9/10",
                             "bytes 0/9-10", "bytes -1-9/10", "bytes 0-9/18446744073709551615"}) {
        EXPECT_FALSE(ContentRange::parse(text)) << text;
    }
}

} // namespace
} // namespace castora_audio
