/*
 * Checks a bounded ring between one writer and one reader, using letters as frames so that order
 * and loss can be read from the text. A write that does not fit waits for room, and the tests
 * release it in turn by reading, discarding, skipping and shutting down.
 */
#include "AudioPipeline/PCMRingBuffer.h"
#include "Support/Waiting.h"

#include <future>

namespace larkmoor {

namespace {

/// Four frames of two letters.
struct PCMRingBufferTest : testing::Test {
    PCMRingBuffer ring{4, 2};

    bool write(std::string_view text) { return ring.write(std::as_bytes(std::span(text))); }

    std::string read(std::size_t frames) {
        const auto bytes = ring.read(frames);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    // Returns once the writer is known to be waiting: the stall count is taken before the thread
    // starts and must then grow. The future's destructor waits for the write, so each test has to
    // release it.
    std::future<bool> stallWriting(std::string_view text) {
        const auto stalls = ring.metrics().producerStallCount;
        auto result = std::async(std::launch::async, [this, text] { return write(text); });
        EXPECT_TRUE(waitUntil([&] { return ring.metrics().producerStallCount > stalls; }));
        return result;
    }
};

TEST_F(PCMRingBufferTest, KeepsWholeFramesInOrderAcrossTheWrap) {
    EXPECT_TRUE(write("aabbcc"));
    EXPECT_EQ(read(2), "aabb");
    // Three bytes are one and a half frames, so nothing is stored.
    EXPECT_FALSE(write("xxx"));
    EXPECT_TRUE(write("ddeeff"));
    // Asking for 5 frames when 4 are buffered returns those 4 and counts one underrun.
    EXPECT_EQ(read(5), "ccddeeff");
    EXPECT_EQ(ring.metrics(),
              (PCMRingBuffer::Metrics{.capacityFrames = 4, .underrunCount = 1, .framesWritten = 6, .framesRead = 6}));
}

TEST_F(PCMRingBufferTest, SignalsTheConsumerBeforeWaitingForIt) {
    std::atomic<int> signalCount = 0;
    ring.onDataAvailable([&] { signalCount += ring.hasData() ? 1 : 0; });
    // Four of the six frames fit. The signal has to come before the wait, or reader and writer
    // would wait for each other.
    auto written = stallWriting("aabbccddeeff");
    EXPECT_EQ(signalCount, 1);
    EXPECT_EQ(read(2), "aabb");
    EXPECT_TRUE(written.get());
    EXPECT_EQ(signalCount, 1) << "the ring never became empty again";
    EXPECT_EQ(read(4), "ccddeeff");
}

TEST_F(PCMRingBufferTest, DiscardingReleasesTheProducerAndKeepsWhatIsBuffered) {
    auto written = stallWriting("aabbccddeeff");
    ring.setDiscarding(true);
    EXPECT_TRUE(written.get());
    // "aabbccdd" was already stored; the waiting "ee" and "ff" are the two dropped.
    EXPECT_EQ(ring.metrics().discardedFrames, 2);
    EXPECT_EQ(read(9), "aabbccdd");
}

TEST_F(PCMRingBufferTest, SkippingReleasesTheProducerAndDropsTheNextFramesUntilItEnds) {
    auto written = stallWriting("aabbccddeeff");
    // Returns what was left of the previous skip. Of these 4 frames "ee", "ff" and "gg" use up
    // three, so skip(0) returns 1 and ends the skipping.
    EXPECT_EQ(ring.skip(4), 0U);
    EXPECT_TRUE(written.get());
    EXPECT_EQ(read(9), "aabbccdd");
    EXPECT_TRUE(write("gg"));
    EXPECT_EQ(ring.skip(0), 1U);
    EXPECT_TRUE(write("hh"));
    EXPECT_EQ(read(9), "hh");
}

TEST_F(PCMRingBufferTest, ShutdownRefusesWritesUntilReopened) {
    auto written = stallWriting("aabbccddee");
    ring.shutdown();
    EXPECT_FALSE(written.get());
    EXPECT_EQ(read(1), "aa");
    EXPECT_FALSE(write("xx"));
    ring.reopen();
    EXPECT_TRUE(write("yy"));
    // Audio buffered before the shutdown, "bb" to "dd", is gone after reopening.
    EXPECT_EQ(read(9), "yy");
}

} // namespace

} // namespace larkmoor
