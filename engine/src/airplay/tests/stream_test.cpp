/*
 * Tests the position arithmetic, the pump that sends queued audio, and the conductor that tells
 * receivers when to play it. Pump and conductor meet only in the shared timeline and in reports,
 * so each is tested alone, with the test playing the other's part. Time is mostly passed in as an
 * argument, which lets seconds of play go by without waiting. A packet holds 352 frames at 44100 a
 * second, and most of the packet counts below are chosen to lie just on one side of a limit.
 */
#include "airplay/describe.h"
#include "airplay/pump.h"
#include "airplay/tests/support.h"

#include <set>
#include <thread>

namespace corvane::airplay {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Turn = Pump::Turn;

constexpr NetworkTime second = 1'000'000'000;

TEST(Timeline, PositionsSurviveWrappingAndWeeksOfPlay) {
    // One packet adds 352 frames: 2^32 - 52 + 352 wraps to 300, as the sequence wraps from 65535
    // to 0.
    EXPECT_EQ((Position{65'535, UINT32_MAX - 51}.after(1)), (Position{0, 300}));

    // In seconds, nearly five weeks. The frame count wraps 32 bits many times, yet the distance
    // between sent and heard stays 600 - 100 = 500.
    constexpr std::uint64_t weeks = 3'000'000;
    const auto frames = static_cast<std::uint32_t>(weeks * sample_rate);
    const Timeline timeline{.anchor_rtp_time = 100, .anchor_time = second, .next = {0, frames + 600}};
    EXPECT_EQ(timeline.ahead(second + weeks * second), 500);
    EXPECT_EQ(timeline.heard(second - 1), 100U);
    EXPECT_EQ(timeline.time_of(100U - sample_rate / 2), second / 2);
    // Two seconds before an anchor at one second would be a negative time, which NetworkTime
    // cannot hold.
    EXPECT_EQ(timeline.time_of(100U - 2 * sample_rate), std::nullopt);
}

/// Takes the pump's turns by hand, with the receivers anchored at one second where a test says so.
class PumpTest : public testing::Test {
protected:
    PumpTest() : PumpTest(connected_pair()) {}
    explicit PumpTest(std::pair<TcpStream, TcpStream> ends)
        : receiver(std::move(ends.second)), pump(session, timeline, reports, one_leg(std::move(ends.first))) {}

    static std::vector<DataLeg> one_leg(TcpStream connection) {
        std::vector<DataLeg> legs;
        legs.push_back({"den", Cipher(Key{}), std::move(connection)});
        return legs;
    }

    // Queues one whole packet whose bytes all have the value `fill`, so that sent() can tell
    // packets apart.
    void push(std::uint8_t fill, std::uint64_t generation = 0) {
        session.queue->push({generation, Bytes(packet_bytes, fill)});
    }

    // Leaves the RTP anchor at the start of the stream, so at one second exactly `packets` packets
    // are sent and unheard.
    void anchor_with_packets_in_flight(std::uint64_t packets) {
        timeline.update([&](Timeline& state) {
            state.anchor_time = second;
            state.next = stream_start.after(packets);
        });
    }

    /// Takes a few turns, and returns what each packet that then has arrived was filled with.
    std::vector<int> sent(NetworkTime time = second) {
        for (int turns = 0; turns < 4; ++turns) {
            EXPECT_TRUE(pump.turn(time));
        }
        std::vector<int> fills;
        // Reads just as many records as the pump has counted, since waiting for one more would
        // block until the deadline.
        for (; packets_read < session.stats.packets; ++packets_read) {
            base::ByteArray<1450> record;
            EXPECT_EQ(receiver.read_some(record, now() + 20s), record.size());
            const ByteView view(record);
            // A record is 14 bytes of head, 1428 sealed bytes with their tag, and the 8-byte nonce
            // at the end. Bytes 6 to 13 of the head are authenticated but not encrypted.
            const auto frame = Cipher(Key{}).open(view.last<8>(), view.subspan(6, 8), view.subspan(14, 1428));
            // Samples sit one bit early in an ALAC frame.
            fills.push_back(frame.value().at(9) >> 1);
        }
        return fills;
    }

    // Kept between calls, so that each call of sent() returns only the packets that are new.
    std::uint64_t packets_read = 0;
    // The short write limit lets the test with a blocked receiver end quickly.
    SessionContext session{.timing = {.audio_write = 20ms}};
    Controls& controls = *session.controls;
    SharedTimeline timeline;
    ReportQueue reports;
    TcpStream receiver;
    // Declared last because it is built from the members above and must be destroyed before them.
    Pump pump;
};

TEST_F(PumpTest, StaysAtMostTwoSecondsAheadAndKeepsNothingBackOnceTheAudioEnds) {
    // Two seconds are 88200 frames. The 250th packet brings the total to 88000 and may go; the
    // 251st would make it 88352 and waits. A tenth of a second later 4410 frames have been heard,
    // and there is room again.
    anchor_with_packets_in_flight(249);
    push(1);
    push(2);
    EXPECT_EQ(pump.turn(second), Turn::Sent);
    EXPECT_EQ(pump.turn(second), Turn::MustWait);
    EXPECT_THAT(sent(second + second / 10), ElementsAre(1, 2));
}

TEST_F(PumpTest, FillsWithSilenceOnlyWhenPlayingReceiversAreAboutToRunDry) {
    // Without an anchor nobody is playing, so an empty queue needs no silence.
    EXPECT_THAT(sent(), IsEmpty());
    // 61 packets are 21472 frames, a little under half a second. Two packets of silence bring that
    // to 22176, and then the filling stops.
    anchor_with_packets_in_flight(61);
    controls.draining = true;
    EXPECT_THAT(sent(), IsEmpty());
    controls.draining = false;
    EXPECT_THAT(sent(), ElementsAre(0, 0));
    EXPECT_EQ(session.stats.underruns, 2U);
    // Silence does not come out of the queue, so it must not count as taken.
    EXPECT_EQ(timeline.read().taken, 0U);
}

TEST_F(PumpTest, MutedAudioKeepsItsTime) {
    controls.muted = true;
    push(1);
    // The packet goes out as silence instead of being dropped, so the position moves on by one and
    // what follows stays in time.
    EXPECT_THAT(sent(), ElementsAre(0));
    EXPECT_EQ(timeline.read().next, stream_start.after(1));
}

TEST_F(PumpTest, ADiscontinuityDropsTheOldAudioAndNoneOfTheNew) {
    push(1);
    // Raises the generation to 1, which makes the chunk already queued with generation 0 stale.
    controls.discontinuity();
    push(2, 1);
    EXPECT_THAT(sent(), ElementsAre(2));
    EXPECT_EQ(reports.try_pop(), (Report{Report::Kind::Flushed, stream_start}));

    // A producer may still push a chunk that it began before the discontinuity. It is dropped by
    // its generation, although newer audio has gone out already.
    push(3, 0);
    push(4, 1);
    EXPECT_THAT(sent(), ElementsAre(4));
    EXPECT_EQ(session.stats.flushed, 2U);
    // Dropped chunks count too: two flushed and two sent.
    EXPECT_EQ(timeline.read().taken, 4U);
}

TEST_F(PumpTest, FallingBehindIsReportedOnceForEachAnchor) {
    // Ten packets last 80 ms, so after a full second the receivers have long run dry. The queued
    // chunk is held back, since its time has passed.
    anchor_with_packets_in_flight(10);
    push(1);
    EXPECT_EQ(pump.turn(2 * second), Turn::MustWait);
    EXPECT_EQ(pump.turn(3 * second), Turn::MustWait);
    EXPECT_EQ(reports.try_pop(), (Report{Report::Kind::Behind, stream_start.after(10)}));
    EXPECT_EQ(reports.try_pop(), std::nullopt);

    // A new anchor allows a new report.
    timeline.update([](Timeline& state) { state.anchor_time = 4 * second; });
    EXPECT_EQ(pump.turn(5 * second), Turn::MustWait);
    EXPECT_TRUE(reports.try_pop());
}

TEST_F(PumpTest, AReceiverThatTakesNothingEndsTheStreamAndFreesTheProducer) {
    // More than any socket holds may be sent before the limit on audio in flight applies.
    timeline.update([](Timeline& state) { state.anchor_rtp_time += 1'000'000'000; });
    // Pushes until the queue is closed. The thread is joined at the end of the test, which would
    // hang if the pump stopped without closing it.
    const std::jthread producer([this] {
        while (session.queue->push({0, Bytes(packet_bytes)})) {
        }
    });
    // Returns once the socket is full and a write has waited for the 20 ms of audio_write.
    pump.run({std::make_shared<ClockTracker>(), 1});
    EXPECT_TRUE(session.stats.stopped);
    EXPECT_TRUE(reports.closed());
}

/// Its clock reads 1.3 s at `start`.
class ConductorTest : public testing::Test, Receivers {
protected:
    explicit ConductorTest(std::size_t count = 1) : receivers(count) {
        tracker->admit(std::vector<std::string>{"192.0.2.1"}, clock);
        for (int i = 0; i < 3; ++i) {
            tracker->ingest(Datagram{.source = clock, .seconds = 1, .nanoseconds = 300'000'000}.bytes(), "192.0.2.1",
                            start);
        }
    }

    std::size_t count() const override { return receivers; }

    // Stands in for the network. The flag in a refusal tells an answer, true, from a link that is
    // down, false; a receiver without an entry has accepted.
    Refusals command(std::string_view method, const plist::Value& body, std::span<const std::size_t> to) override {
        commands.push_back(fmt::format("{} {}", method, describe_reply(*body.as<plist::Dictionary>())));
        asked.push_back({to.begin(), to.end()});
        Refusals refusals;
        for (const auto receiver : to) {
            if (refusing.contains(receiver)) {
                refusals.emplace(receiver, Refusal{true, fmt::format("den {} answered 403", receiver)});
            } else if (unreachable.contains(receiver)) {
                refusals.emplace(receiver, Refusal{false, fmt::format("den {}: timed out", receiver)});
            }
        }
        return refusals;
    }

    void leave_out(std::size_t receiver) override { left_out.push_back(receiver); }

    // Does the pump's part: the conductor sees only that the stream has grown.
    void sent_up_to(std::uint64_t packets) {
        timeline.update([&](Timeline& state) { state.next = stream_start.after(packets); });
    }

    // Returns the commands given since the last call and forgets them, while `asked` keeps growing
    // over the whole test.
    std::vector<std::string> decide(Duration elapsed) {
        conductor.decide(start + elapsed);
        return std::exchange(commands, {});
    }

    // The largest identity shows in the printed command that it is written without a sign.
    static constexpr ClockIdentity clock = UINT64_MAX;
    const Instant start = now();
    const std::shared_ptr<ClockTracker> tracker = std::make_shared<ClockTracker>();
    std::size_t receivers;
    /// Those that answer 403, and those whose link is down.
    std::set<std::size_t> refusing, unreachable;
    std::vector<std::string> commands;
    /// The receivers that each command went to.
    std::vector<std::vector<std::size_t>> asked;
    std::vector<std::size_t> left_out;
    SessionContext session{.timing = {}};
    SharedTimeline timeline;
    // Declared last because it is built from the members above, and from the fixture itself as its
    // Receivers.
    Conductor conductor{session, timeline, *this, {tracker, clock}};
};

/// One of three refuses to start.
class LateReceiverTest : public ConductorTest {
protected:
    LateReceiverTest() : ConductorTest(3) {}
};

TEST_F(ConductorTest, StartsOnceATenthOfASecondIsSentAndNothingHoldsIt) {
    // 12 packets are 4224 frames, just short of the 4410 in a tenth of a second; 13 are 4576.
    sent_up_to(12);
    EXPECT_THAT(decide(0s), IsEmpty());
    sent_up_to(13);
    session.controls->hold = true;
    EXPECT_THAT(decide(0s), IsEmpty());
    session.controls->hold = false;
    // The clock reads 1.3 s and the lead is 0.2 s, so the anchor is 1.5 s: one second and a
    // fraction of 2^63 out of 2^64.
    EXPECT_THAT(decide(0s), ElementsAre("SETRATEANCHORTIME networkTimeFlags=0 networkTimeFrac=9223372036854775808 "
                                        "networkTimeSecs=1 networkTimeTimelineID=18446744073709551615 rate=1 "
                                        "rtpTime=176400"));
    EXPECT_THAT(decide(1s), IsEmpty());
}

TEST_F(ConductorTest, ResumesWhereThePauseFellAndRestartsWhereAFlushDid) {
    sent_up_to(250);
    decide(0s);
    session.controls->paused = true;
    // The start was set for 1.5 s and the clock now reads 2.5 s, so one second has been heard:
    // 176400 + 44100 = 220500.
    EXPECT_THAT(decide(1200ms), ElementsAre("SETRATEANCHORTIME rate=0"));
    session.controls->paused = false;
    // A resume has the shorter lead of 0.1 s: 1.3 + 5.6 + 0.1 = 7 s.
    EXPECT_THAT(decide(5600ms), ElementsAre(HasSubstr("rtpTime=220500")));
    EXPECT_EQ(timeline.read().anchor_time, 7 * second);

    conductor.handle({Report::Kind::Flushed, stream_start.after(250)});
    // 250 packets of 352 frames lie after the start: 176400 + 88000 = 264400.
    EXPECT_THAT(decide(6s), ElementsAre("FLUSHBUFFERED flushUntilSeq=250 flushUntilTS=264400"));
    // Only what was sent after the flush counts towards the tenth of a second, so 13 more packets
    // are needed. The full lead applies again: 1.3 + 6.5 + 0.2 = 8 s.
    sent_up_to(263);
    EXPECT_THAT(decide(6500ms), ElementsAre(HasSubstr("rtpTime=264400")));
    EXPECT_EQ(timeline.read().anchor_time, 8 * second);
}

TEST_F(ConductorTest, ARefusedStartIsTriedAgainAfterASecond) {
    sent_up_to(13);
    refusing = {0};
    EXPECT_EQ(decide(0s).size(), 1U);
    // The anchor must not stay when nobody plays, or the pump would take the audio as being heard.
    EXPECT_FALSE(timeline.read().anchored());
    EXPECT_EQ(session.stats.refused, 1U);

    refusing.clear();
    EXPECT_THAT(decide(999ms), IsEmpty());
    EXPECT_EQ(decide(now() - start + 1s).size(), 1U);
    EXPECT_TRUE(timeline.read().anchored());
}

TEST_F(ConductorTest, AStartRefusedWithAnAnswerThreeTimesEndsTheStreamOneThatFindsTheLinkDownNever) {
    sent_up_to(13);
    unreachable = {0};
    // Each try a second apart finds the link down, and none of them counts towards the three.
    for (int tries = 0; tries < 5; ++tries) {
        EXPECT_EQ(decide(tries * 1s).size(), 1U) << tries;
    }
    // Nor do they break a row of answers.
    unreachable.clear();
    refusing = {0};
    decide(5s);
    decide(6s);
    refusing.clear();
    unreachable = {0};
    // Between the second and the third answer the link is down once. That neither adds to the row
    // nor starts it again, so the answer at 8 s is the third.
    decide(7s);
    unreachable.clear();
    refusing = {0};
    EXPECT_FALSE(session.stats.stopped);
    decide(8s);
    // Closing the queue matters as much as the flags, since it is what releases a producer that
    // waits to push.
    EXPECT_TRUE(session.stats.leader_refused && session.stats.stopped && session.queue->closed());
    EXPECT_FALSE(timeline.read().anchored());
    // Counts both kinds: six tries with the link down and three answers.
    EXPECT_EQ(session.stats.refused, 9U);
}

TEST_F(ConductorTest, AStartLiesFurtherAheadByWhatTheLinkTakesBeyondALocalNetworkUpToASecond) {
    // The clock reads 1.3 s, and the start lead is 0.2 s.
    for (const auto& [round_trip, anchor] : {std::pair{5ms, 1500ms}, {150ms, 1640ms}, {4s, 2500ms}}) {
        sent_up_to(timeline.read().next.sequence + 13);
        timeline.update([&](Timeline& state) { state.link_round_trip = round_trip; });
        decide(0s);
        EXPECT_EQ(timeline.read().anchor_time, std::chrono::nanoseconds(anchor).count()) << round_trip;
        // Takes the anchor away, so that the next round starts anew with the round trip it sets.
        conductor.handle({Report::Kind::Flushed, timeline.read().next});
    }
}

TEST_F(LateReceiverTest, OneThatRefusedTheStartJoinsTheOthersOnTheirTimelineWithoutDisturbingThem) {
    sent_up_to(250);
    refusing = {1};
    EXPECT_THAT(decide(0s), ElementsAre(HasSubstr("rtpTime=176400")));
    EXPECT_TRUE(timeline.read().anchored());
    EXPECT_EQ(timeline.read().anchor_time, 1500 * second / 1000);

    // 1.2 s after the start, which lies 0.2 s ahead: 1 s of the timeline has been heard by then.
    refusing.clear();
    // The clock reads 2.3 s and the lead makes it 2.5 s, one second after the anchor, so the late
    // one is told 176400 + 44100. The shared anchor stays, or the pump would misjudge what the
    // others hear.
    EXPECT_THAT(decide(1s), ElementsAre(HasSubstr("rtpTime=220500")));
    EXPECT_EQ(asked.back(), std::vector<std::size_t>{1});
    EXPECT_EQ(timeline.read().anchor_time, 1500 * second / 1000);
    EXPECT_THAT(decide(1100ms), IsEmpty());

    // All play, so a pause and the resume after it go to all.
    session.controls->paused = true;
    decide(1200ms);
    session.controls->paused = false;
    decide(1400ms);
    EXPECT_THAT(asked, ElementsAre(ElementsAre(0, 1, 2), ElementsAre(1), ElementsAre(0, 1, 2), ElementsAre(0, 1, 2)));
}

TEST_F(LateReceiverTest, OneThatGoesOnRefusingIsLeftOutAndAskedNoMore) {
    sent_up_to(250);
    refusing = {2};
    // The others accepted at 0 s, so the second and third tries go to receiver 2 alone.
    for (const auto elapsed : {0s, 1s, 2s}) {
        EXPECT_EQ(decide(elapsed).size(), 1U) << elapsed;
    }
    EXPECT_THAT(asked, ElementsAre(ElementsAre(0, 1, 2), ElementsAre(2), ElementsAre(2)));
    EXPECT_THAT(left_out, ElementsAre(2));
    EXPECT_THAT(decide(4s), IsEmpty());

    session.controls->paused = true;
    decide(5s);
    // A receiver that was left out gets no later commands either, not even a pause.
    EXPECT_THAT(asked.back(), ElementsAre(0, 1));
}

TEST_F(LateReceiverTest, AllThatRefuseEndTheStreamAndOneWhoseLinkIsDownIsWaitedFor) {
    sent_up_to(250);
    unreachable = {2};
    for (const auto elapsed : {0s, 1s, 2s, 3s, 4s}) {
        decide(elapsed);
    }
    EXPECT_THAT(left_out, IsEmpty());
    // Five failures without an answer have not used up its tries.
    EXPECT_THAT(asked.back(), ElementsAre(2));
    unreachable.clear();
    EXPECT_EQ(decide(5s).size(), 1U);
    EXPECT_THAT(decide(6s), IsEmpty());

    // A flush makes all three start again, and now all of them answer with a refusal.
    conductor.handle({Report::Kind::Flushed, stream_start.after(250)});
    sent_up_to(263);
    refusing = {0, 1, 2};
    for (const auto elapsed : {7s, 8s}) {
        decide(elapsed);
    }
    EXPECT_FALSE(session.stats.stopped);
    decide(9s);
    EXPECT_TRUE(session.stats.leader_refused && session.stats.stopped);
    // When the stream ends for all, no single receiver is left out first.
    EXPECT_THAT(left_out, IsEmpty());
}

TEST_F(LateReceiverTest, TheLeaderThatGoesOnRefusingEndsTheStreamRatherThanLeaveTheOthersWithoutItsClock) {
    sent_up_to(250);
    // Receiver 0 is the leader. The other two play from the first try on, and still the third
    // refusal ends the stream for them as well.
    refusing = {0};
    for (const auto elapsed : {0s, 1s}) {
        decide(elapsed);
        EXPECT_FALSE(session.stats.stopped) << elapsed;
    }
    decide(2s);
    EXPECT_THAT(asked, ElementsAre(ElementsAre(0, 1, 2), ElementsAre(0), ElementsAre(0)));
    EXPECT_THAT(left_out, IsEmpty());
    EXPECT_TRUE(session.stats.leader_refused && session.stats.stopped && session.queue->closed());
}

} // namespace
} // namespace corvane::airplay
