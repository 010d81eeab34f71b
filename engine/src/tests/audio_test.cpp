/*
 * Tests how audio gets from the sink to its listener, over the local socket or an AirPlay route,
 * and what happens to it when either changes midway. The `Audio` fixture joins a transport, a
 * writer, a router and a sink on a runtime whose time the tests move themselves. `Consumer` reads
 * the socket's far end, while the AirPlay tests pop chunks from the queue they put in the route.
 * Writes that block run on a second thread, so that the test can change the output under them.
 */
#include "audio/pcm_sink.h"
#include "base/encoding.h"
#include "base/log_capture.h"
#include "base/temporary_folder.h"

#include <future>
#include <gmock/gmock.h>
#include <numeric>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

// The linker sends the engine's accept4 here. A real shortage of descriptors would also starve the sanitizers.
static bool out_of_descriptors = false;
extern "C" int __real_accept4(int socket, sockaddr* address, socklen_t* length, int flags);
// `errno` is set beforehand for the failing case; a real call that fails sets its own.
extern "C" int __wrap_accept4(int socket, sockaddr* address, socklen_t* length, int flags) {
    errno = EMFILE;
    return out_of_descriptors ? -1 : __real_accept4(socket, address, length, flags);
}

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Bytes;
using testing::HasSubstr;

constexpr std::size_t header_size = 24;

// Counts up from 1 and keeps the low eight bits, so the pattern repeats every 256 bytes. An
// AirPlay chunk of 1,408 bytes is five and a half repeats, so a lost or doubled chunk shows up.
Bytes ramp(std::size_t size) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), 1);
    return bytes;
}

/// The application's end of the audio socket.
struct Consumer {
    base::Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};

    void connect(const std::filesystem::path& path) const {
        sockaddr_un address{.sun_family = AF_UNIX};
        // The rest of the address is zero, which terminates the copied path. The path has to be
        // shorter than `sun_path`.
        std::ranges::copy(path.native(), address.sun_path);
        ASSERT_EQ(::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    Bytes read(std::size_t count) const {
        Bytes bytes(count);
        // `MSG_WAITALL` waits for the full count unless the stream ends or fails, so a short
        // result means that no more is coming. An error gives an empty result.
        bytes.resize(std::max<ssize_t>(0, count ? recv(socket.get(), bytes.data(), count, MSG_WAITALL) : 0));
        return bytes;
    }

    /// The payload of the next packet.
    Bytes packet() const {
        const Bytes header = read(header_size);
        // The header holds the frame count at offset 12, and a frame is 4 bytes. A discontinuity
        // has a count of zero and so comes back as empty bytes.
        return read(base::ByteReader(std::span(header).subspan(12)).le<std::uint32_t>().value() * 4);
    }

    int unread() const {
        int count = 0;
        ioctl(socket.get(), FIONREAD, &count);
        return count;
    }
};

// The order of the members matters: each is built from those above it and destroyed before them.
struct Audio : testing::Test {
    base::LogCapture log;
    base::TemporaryFolder folder;
    base::Runtime runtime{base::Runtime::Time::Driven};
    std::filesystem::path path = folder.path() / "audio.sock";
    std::unique_ptr<ipc::AudioTransport> transport = ipc::AudioTransport::bind(path, {}).value();
    ipc::AudioWriter writer = transport->writer();
    std::shared_ptr<audio::OutputRouter> router = std::make_shared<audio::OutputRouter>();
    audio::TransportSink sink{writer, router, castora_playback::AudioFormat::S16};
    const Bytes largest = ramp(65'536 * 4);

    Consumer connect() {
        Consumer consumer;
        consumer.connect(path);
        // Lets the transport accept the connection before the test goes on to write.
        runtime.settle();
        return consumer;
    }

    /// A write that the consumer has begun to get but cannot take without reading.
    std::future<base::Result<bool>> stall(const Consumer& consumer) {
        // The write needs a thread of its own, because it blocks once the socket is full while
        // this thread keeps the runtime going.
        auto write = std::async(std::launch::async, [this] { return writer.write_frames(largest); });
        EXPECT_TRUE(runtime.run_until([&] { return consumer.unread() > 0; }));
        return write;
    }
};

TEST_F(Audio, PacketsAreByteExactAndBadPayloadsUseNoSequenceNumber) {
    const Consumer consumer = connect();
    EXPECT_EQ(writer.write_frames({}), true);
    EXPECT_EQ(writer.write_frames(ramp(5)).error().message, "PCM payload is not a whole number of frames");
    EXPECT_EQ(writer.write_frames(ramp(65'537 * 4)).error().message, "PCM packet exceeds the frame-count limit");
    EXPECT_TRUE(sink.write({{0.5, -1.0}}, {}));
    EXPECT_EQ(writer.write_discontinuity(), true);
    // The last eight bytes of the header are the sequence number. It is 0 here and 1 on the mark
    // below, so the empty write and the two refused ones used none. The samples 0.5 and -1.0
    // appear as 0x4000 and 0x8000, low byte first.
    EXPECT_EQ(base::to_hex(consumer.read(28)), "415246410100000244ac000001000000000000000000000000400080");
    EXPECT_EQ(base::to_hex(consumer.read(24)), "415246410100000244ac0000000000000100000000000000");
}

TEST_F(Audio, AStalledConsumerIsReplacedAtOnceAndTheWriteGoesToTheNewOne) {
    const Consumer stalled = connect();
    auto write = stall(stalled);
    const Consumer fresh = connect();
    // The new consumer gets the packet from its header on, not from where the stalled one stopped.
    EXPECT_EQ(fresh.packet(), largest);
    EXPECT_EQ(write.get(), true);
    // The old one sees its stream end, after no more than a tenth of a second of audio.
    EXPECT_LE(stalled.read(largest.size()).size(), 17'640U);
}

TEST_F(Audio, ADiscontinuityNeverBlocksAndPrecedesAllLaterAudio) {
    const Consumer consumer = connect();
    auto write = stall(consumer);
    EXPECT_EQ(writer.write_discontinuity(), true);
    // The packet under way is finished first, since a mark inside it would break the framing. The
    // mark then comes before anything written later.
    EXPECT_EQ(consumer.packet(), largest);
    EXPECT_EQ(consumer.packet(), Bytes{});
    EXPECT_EQ(write.get(), true);

    // With no write under way but the socket full, the mark is owed until the next write.
    int before = -1;
    // Adds marks until one leaves the unread count unchanged, which shows that the socket is full.
    // The test for zero keeps the loop going until the first mark has arrived. `before` ends as
    // the exact number of bytes to read away.
    while (std::exchange(before, consumer.unread()) != consumer.unread() || before == 0) {
        EXPECT_EQ(writer.write_discontinuity(), true);
    }
    consumer.read(before);
    EXPECT_EQ(writer.write_frames(ramp(8)), true);
    EXPECT_EQ(consumer.packet(), Bytes{});
    EXPECT_EQ(consumer.packet(), ramp(8));
}

TEST_F(Audio, AMarkOwedDuringAWriteFollowsItToTheConsumerThatReplacesTheStalledOne) {
    // Whether the mark comes before or after the new consumer, the write under way is older audio.
    for (const bool mark_first : {true, false}) {
        const Consumer stalled = connect();
        auto write = stall(stalled);
        if (mark_first) {
            EXPECT_EQ(writer.write_discontinuity(), true);
        }
        const Consumer fresh = connect();
        if (!mark_first) {
            EXPECT_EQ(writer.write_discontinuity(), true);
        }
        EXPECT_EQ(fresh.packet(), largest) << mark_first;
        EXPECT_EQ(write.get(), true);
        EXPECT_EQ(writer.write_frames(ramp(8)), true);
        // One mark of 24 bytes and one packet of 24 + 8 make 56, so the mark was sent once and not
        // again for the new consumer.
        ASSERT_EQ(fresh.unread(), header_size + header_size + 8) << mark_first;
        EXPECT_EQ(fresh.packet(), Bytes{});
        EXPECT_EQ(fresh.packet(), ramp(8));
    }
}

TEST_F(Audio, ALostConsumerFailsOneWriteAndLaterFramesAreCountedAsDiscarded) {
    // The consumer is a temporary, so its socket closes at the end of this statement.
    connect();
    EXPECT_EQ(sink.write_bytes(ramp(8)).error().kind, castora_playback::SinkError::Kind::OnWrite);
    // 400 bytes are the 100 frames in the log line below. The two frames of the failed write are
    // not among them, and the bracket in the expected text rules out a longer number.
    EXPECT_EQ(writer.write_frames(ramp(400)), false);
    EXPECT_EQ(writer.write_discontinuity(), false);
    runtime.advance(10s);
    EXPECT_THAT(log.text(), HasSubstr("] 100 PCM frames discarded with no consumer attached"));
}

TEST_F(Audio, AcceptingGoesOnAfterAShortageOfDescriptors) {
    out_of_descriptors = true;
    // Connecting succeeds although accepting fails, because the kernel completes the connection
    // while it waits in the listen queue.
    const Consumer consumer = connect();
    out_of_descriptors = false;
    EXPECT_THAT(log.text(), HasSubstr("could not accept an audio consumer"));
    runtime.advance(1s);
    // True means that a consumer took the frames, so the waiting connection was accepted on a
    // later try.
    EXPECT_EQ(writer.write_frames(ramp(8)), true);
}

TEST_F(Audio, AirPlayGetsWholeChunksAndNeverBytesFromBeforeABreak) {
    audio::AirPlayRoute route{std::make_shared<airplay::PcmQueue>(32), std::make_shared<airplay::Controls>(), {}};
    const Consumer consumer = connect();
    const Bytes buffer = ramp(4'096);
    const auto sent = [&] {
        Bytes all;
        while (const auto chunk = route.sender->try_pop()) {
            EXPECT_EQ(chunk->generation, route.controls->generation);
            EXPECT_EQ(chunk->pcm.size(), 1'408U);
            base::append(all, chunk->pcm);
        }
        return all;
    };
    router->set_airplay(route);
    route.controls->paused = true;
    ASSERT_TRUE(sink.start() && sink.write_bytes(buffer));
    // Stopping and starting keeps the bytes that wait for a full chunk. Two buffers make 8,192
    // bytes: five chunks of 1,408 and 1,152 left over. As 4,096 is a multiple of 256, the second
    // ramp carries on the first, and the result compares with a single ramp.
    ASSERT_TRUE(sink.stop() && sink.start() && sink.write_bytes(buffer));
    EXPECT_FALSE(route.controls->paused);
    EXPECT_EQ(route.controls->queued, 5U);
    EXPECT_EQ(sent(), ramp(5 * 1'408));

    // Three ways to break the stream: a new generation, new controls with the same generation, and
    // a spell on the local output.
    const std::function<void()> breaks[] = {
        [&] { ++route.controls->generation; },
        [&] {
            route.controls = std::make_shared<airplay::Controls>(route.controls->generation.load());
            router->set_airplay(route);
        },
        [&] {
            router->set_local();
            ASSERT_TRUE(sink.write_bytes(ramp(8)));
            router->set_airplay(route);
        },
    };
    for (const auto& make_break : breaks) {
        make_break();
        ASSERT_TRUE(sink.write_bytes(buffer));
        // The waiting bytes are gone: with the 1,152 left over, the first buffer here would have
        // made three chunks, and not from the start of the ramp.
        EXPECT_EQ(sent(), ramp(2 * 1'408));
    }
    route.sender->close();
    EXPECT_EQ(sink.write_bytes(buffer).error().to_string(), "Audio Sink Error Not Connected: airplay stream stopped");
}

TEST_F(Audio, WhenNoTrackFollowsTheRestOfTheLastChunkGoesToAirPlayWithSilenceAfterIt) {
    audio::AirPlayRoute route{std::make_shared<airplay::PcmQueue>(32), std::make_shared<airplay::Controls>(), {}};
    const auto sent = [&] {
        Bytes all;
        while (const auto chunk = route.sender->try_pop()) {
            base::append(all, chunk->pcm);
        }
        return all;
    };
    router->set_airplay(route);
    ASSERT_TRUE(sink.start() && sink.write_bytes(ramp(4'096)));
    sink.finish();
    Bytes whole = ramp(4'096);
    // 4,096 bytes fill two chunks and 1,280 bytes of a third, so `finish` has to add 128 bytes of
    // silence.
    whole.resize(3 * 1'408);
    EXPECT_EQ(sent(), whole);
    EXPECT_EQ(route.controls->queued, 3U);

    // Once the audio is stale, or another output plays, there is nothing to finish.
    const std::function<void()> breaks[] = {
        [&] { route.controls->discontinuity(); },
        [&] { router->set_local(); },
    };
    for (const auto& make_break : breaks) {
        ASSERT_TRUE(sink.write_bytes(ramp(8)));
        make_break();
        sink.finish();
        EXPECT_EQ(sent(), Bytes{});
    }
}

TEST_F(Audio, AWriteHeldUpByAStreamThatWasLeftGoesOnWhereTheMusicNowPlays) {
    // The stream takes one chunk and then no more, as one whose receiver has stopped taking audio.
    audio::AirPlayRoute route{std::make_shared<airplay::PcmQueue>(1), std::make_shared<airplay::Controls>(), {}};
    const Consumer consumer = connect();
    router->set_airplay(route);
    const Bytes buffer = ramp(3 * 1'408 + 100);
    auto write = std::async(std::launch::async, [&] { return sink.write_bytes(buffer); });
    // Waits until the first chunk is counted, so that the output changes in the middle of the
    // write.
    while (route.controls->queued == 0) {
        std::this_thread::yield();
    }

    // The route changes before the queue closes. A write that meets a closed queue while AirPlay
    // is still its output fails as not connected.
    router->set_local();
    route.sender->close();
    EXPECT_TRUE(write.get());
    EXPECT_EQ(route.sender->try_pop().value().pcm, ramp(1'408));
    // The remaining 2,916 of the 4,324 bytes arrive as one packet, without the chunk that the
    // stream had already taken.
    EXPECT_EQ(consumer.packet(), Bytes(buffer.begin() + 1'408, buffer.end()));

    // Playback goes back to what a paused stream played, and makes the rest again.
    route = {std::make_shared<airplay::PcmQueue>(1), std::make_shared<airplay::Controls>(), {}};
    route.controls->paused = true;
    router->set_airplay(route);
    write = std::async(std::launch::async, [&] { return sink.write_bytes(buffer); });
    while (route.controls->queued == 0) {
        std::this_thread::yield();
    }
    router->set_local();
    EXPECT_TRUE(write.get());
    // Unlike before, the rest of the buffer is dropped, though the write still succeeds.
    EXPECT_EQ(consumer.unread(), 0);
}

TEST_F(Audio, AirPlayAudioTakenBeforeAFlushWasAskedForIsFlushedWithTheAudioBeforeIt) {
    audio::AirPlayRoute route{std::make_shared<airplay::PcmQueue>(32), std::make_shared<airplay::Controls>(), {}};
    router->set_airplay(route);
    // 352 stereo frames are exactly one chunk, so each write gives one chunk and leaves nothing
    // waiting.
    const castora_playback::AudioPacket chunk{castora_playback::Samples(2 * 352, 0.5)};
    const auto generation_sent = [&] { return route.sender->try_pop().value().generation; };
    ASSERT_TRUE(sink.start());

    // Notes the generation before the flush moves it from 0 to 1. The write after it is therefore
    // still sent as 0, and so goes with the audio that is flushed.
    sink.before_packet();
    route.controls->discontinuity();
    ASSERT_TRUE(sink.write(chunk, {}));
    EXPECT_EQ(generation_sent(), 0U);
    // What was known of the packet goes with it, and what follows is new.
    ASSERT_TRUE(sink.write(chunk, {}));
    EXPECT_EQ(generation_sent(), 1U);

    // A packet taken for one stream and written to the next belongs to the next.
    sink.before_packet();
    route.controls = std::make_shared<airplay::Controls>(7);
    router->set_airplay(route);
    ASSERT_TRUE(sink.write(chunk, {}));
    EXPECT_EQ(generation_sent(), 7U);
}

TEST_F(Audio, WhatIsStillToBeHeardIsTheStreamsOwnCountAndThePartOfAChunkThatWaits) {
    EXPECT_EQ(sink.unplayed(), std::nullopt);
    audio::AirPlayRoute route{std::make_shared<airplay::PcmQueue>(32), std::make_shared<airplay::Controls>(),
                              [] { return base::Duration(1200ms); }};
    router->set_airplay(route);
    // A chunk goes out whole, and 176 frames wait: 4 ms.
    ASSERT_TRUE(sink.start() && sink.write_bytes(ramp((352 + 176) * 4)));
    const std::chrono::duration<double, std::milli> unplayed = sink.unplayed().value();
    // The stream reports 1,200 ms, and 176 frames at 44,100 Hz add 3.99 ms.
    EXPECT_NEAR(unplayed.count(), 1204, 0.1);
    router->set_local();
    EXPECT_EQ(sink.unplayed(), std::nullopt);
}

TEST_F(Audio, LocalAudioTakenBeforeABoundaryWasAskedForIsNotSentAfterIt) {
    const Consumer consumer = connect();
    const castora_playback::AudioPacket packet{{0.5, -1.0}};
    sink.before_packet();
    ASSERT_EQ(writer.write_discontinuity(), true);
    // The write succeeds but sends nothing, because the packet was taken before the mark. The same
    // packet, announced again, goes out.
    ASSERT_TRUE(sink.write(packet, {}));
    sink.before_packet();
    ASSERT_TRUE(sink.write(packet, {}));

    EXPECT_EQ(consumer.packet(), Bytes{});
    EXPECT_EQ(base::to_hex(consumer.packet()), "00400080");
    EXPECT_EQ(consumer.unread(), 0);
}

TEST(Pacer, LateWakeUpsDoNotAddUpAndAGapIsNotCaughtUp) {
    audio::Pacer pacer;
    const base::Instant start = base::now();
    base::Instant now = start;
    for (int i = 0; i < 1'000; ++i) {
        now = pacer.deadline(now, 10ms) + 3ms;
    }
    // Each wake-up is 3 ms late, yet a thousand steps take 10 s and the last 3 ms, not 13 s.
    EXPECT_EQ(now - start, 10s + 3ms);
    // After a gap of a second the next deadline is a full step from now, so the missed steps are
    // not rushed through.
    EXPECT_EQ(pacer.deadline(now + 1s, 10ms), now + 1s + 10ms);
}

TEST_F(Audio, WithNoOutputTheSinkTakesAsLongAsPlayingWould) {
    const auto start = std::chrono::steady_clock::now();
    std::jthread([&] {
        // 17,640 bytes last 100 ms. This write has a local output with no consumer and the next
        // has no output at all, so together they must take 200 ms of real time.
        EXPECT_TRUE(sink.write_bytes(ramp(17'640)));
        router->set_unavailable();
        EXPECT_TRUE(sink.write_bytes(ramp(17'640)));
    }).join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

} // namespace
} // namespace corvane
