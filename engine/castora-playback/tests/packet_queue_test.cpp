#include "packet_queue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace castora_playback {
namespace {

using namespace std::chrono_literals;

/// True once `condition` holds, false if it did not within a few seconds.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(PacketQueue, AnOutputThatRanDryGetsEachPacketWhileTheDecoderWaitsForTheFile) {
    // A decoder that waits for the network hands over a packet now and then; none of them may wait with it.
    PacketQueue queue(0);
    std::atomic<std::uint64_t> taken = 0;
    std::jthread output([&](const std::stop_token& stop) {
        while (const auto item = queue.pop(stop)) {
            taken += (*item)->frames();
        }
    });
    for (std::uint64_t packet = 1; packet <= 3; ++packet) {
        queue.push(AudioPacket{Samples(2 * channel_count, 0.5)}, {});
        ASSERT_TRUE(eventually([&] { return taken == 2 * packet; })) << "packet " << packet << " was held back";
    }
    EXPECT_EQ(queue.position(), 6U);
}

} // namespace
} // namespace castora_playback
