/*
 * Feeds made-up PTP datagrams to the clock tracker and checks which it accepts, what time it
 * derives and which clock it chooses. Arrival times are passed in as offsets from a fixed start,
 * so no test sleeps and limits can be probed to the millisecond. A sample pairs the time a clock
 * sent with the moment its Sync arrived; the tests follow such samples through counting, expiry
 * and the choice of a clock.
 */
#include "airplay/tests/support.h"

namespace corvane::airplay {
namespace {

using namespace std::chrono_literals;
using enum Choice;
using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

class ClockTrackerTest : public testing::Test {
protected:
    /// The receiver is at "a", and its own clock is 1.
    ClockTrackerTest() { tracker.admit(std::vector<std::string>{"a"}, 1); }

    // Returns what the tracker reports for the datagram: in these tests, true when it completed a
    // sample.
    bool hear(const Datagram& datagram, Duration at = {}, std::string source = "a") {
        return tracker.ingest(datagram.bytes(), std::move(source), start + at);
    }

    void hear_syncs(ClockIdentity source, int count) {
        while (count-- > 0) {
            hear({.source = source});
        }
    }

    const Instant start{1000s};
    ClockTracker tracker;
};

TEST(PtpMessage, ShortAndForeignDatagramsAreIgnored) {
    // A two-step Sync needs only its 34-byte header, since its time comes in the Follow_Up; the
    // others must hold their own fields too.
    const std::pair<Datagram, std::size_t> shortest[] = {
        {{.two_step = true}, 34}, {{}, 44}, {{.type = Datagram::FollowUp}, 44}, {{.type = Datagram::Announce}, 61}};
    for (const auto& [datagram, length] : shortest) {
        EXPECT_TRUE(PtpMessage::parse(base::ByteView(datagram.bytes()).first(length)));
        EXPECT_FALSE(PtpMessage::parse(base::ByteView(datagram.bytes()).first(length - 1)));
    }
    // 2^40 seconds would overflow a 64-bit count of nanoseconds, so such a time is refused like a
    // wrong version or type.
    for (const auto& datagram : {Datagram{.version = 1}, {.type = Datagram::DelayRequest}, {.seconds = 1ULL << 40}}) {
        EXPECT_FALSE(PtpMessage::parse(datagram.bytes()));
    }
}

TEST_F(ClockTrackerTest, TheFastestRecentSampleSetsTheTime) {
    hear({.seconds = 50, .nanoseconds = 100});
    hear({.seconds = 51, .nanoseconds = 250}, 1s);
    // Two samples are not enough to tell the time; the third one below is.
    EXPECT_EQ(tracker.time_at(1, start), std::nullopt);
    hear({.seconds = 52, .nanoseconds = 180}, 2s);
    // Less the time since the start, the samples read 50 s plus 100, 250 and 180 ns. The highest
    // was delayed least and sets the clock; the others trail it by 150 and 70 ns, which gives the
    // median and maximum below.
    EXPECT_EQ(tracker.time_at(1, start + 10s), 60'000'000'250U);
    EXPECT_EQ(tracker.lateness(1)->median, 70ns);
    EXPECT_EQ(tracker.lateness(1)->maximum, 150ns);

    hear({.seconds = 56}, 6s);
    // At 6 s the sample from 1 s has expired and the one from 2 s, now the highest, takes over.
    EXPECT_EQ(tracker.time_at(1, start + 10s), 60'000'000'180U);
    // With these there are 128 newer samples, which push out the one from 2 s although its age has
    // not changed.
    for (int i = 0; i < 127; ++i) {
        hear({.seconds = 56}, 6s);
    }
    EXPECT_EQ(tracker.time_at(1, start + 10s), 60'000'000'000U);
}

TEST_F(ClockTrackerTest, AFollowUpIsTimedByItsOwnSync) {
    for (std::uint16_t sequence = 1; sequence <= 3; ++sequence) {
        EXPECT_FALSE(hear({.two_step = true, .sequence = sequence}));
        // A Follow_Up with another sequence number must neither complete the waiting Sync nor use
        // it up, as the next line still succeeds.
        EXPECT_FALSE(hear({.type = Datagram::FollowUp, .sequence = 9, .seconds = 99}));
        EXPECT_TRUE(hear({.type = Datagram::FollowUp, .sequence = sequence, .seconds = 50}, 1s));
        // The Sync is already spent, so a repeated Follow_Up adds nothing and its 99 s never reach
        // the clock.
        EXPECT_FALSE(hear({.type = Datagram::FollowUp, .sequence = sequence, .seconds = 99}));
    }
    EXPECT_EQ(tracker.time_at(1, start), 50'000'000'000U);
    EXPECT_EQ(tracker.describe(), "heard 0000000000000001 from a x3; grandmaster none announced");
}

// The two ports have a reader each, so a Sync may be read after its Follow_Up.
TEST_F(ClockTrackerTest, AFollowUpReadBeforeItsSyncIsTimedByThatSync) {
    for (std::uint16_t sequence = 1; sequence <= 3; ++sequence) {
        const auto at = std::chrono::seconds(sequence);
        EXPECT_FALSE(hear({.type = Datagram::FollowUp, .sequence = sequence, .seconds = 50U + sequence}, at));
        EXPECT_TRUE(hear({.two_step = true, .sequence = sequence}, at + 2ms));
    }
    // The sample counts from the Sync's arrival, 2 ms after the Follow_Up was read: 51 s at 1.002
    // s puts the start at 49.998 s.
    EXPECT_EQ(tracker.time_at(1, start), 49'998'000'000U);

    // One that waits for another Sync, or longer than a second, never completes a sample.
    EXPECT_FALSE(hear({.type = Datagram::FollowUp, .sequence = 4, .seconds = 99}, 4s));
    EXPECT_FALSE(hear({.two_step = true, .sequence = 5}, 4s));
    EXPECT_FALSE(hear({.two_step = true, .sequence = 4}, 4s));
    EXPECT_FALSE(hear({.type = Datagram::FollowUp, .sequence = 6, .seconds = 99}, 5s));
    // This Sync comes 1001 ms after its Follow_Up, one millisecond too late.
    EXPECT_FALSE(hear({.two_step = true, .sequence = 6}, 6001ms));
    EXPECT_EQ(tracker.describe(), "heard 0000000000000001 from a x3; grandmaster none announced");
}

TEST_F(ClockTrackerTest, AnotherClockIsChosenOnlyAfterTheReceiversOwnHadItsChance) {
    hear_syncs(1, 2);
    // The receiver's own clock has two samples, one short of being usable.
    EXPECT_EQ(tracker.choose(1, start), std::nullopt);
    hear_syncs(2, 3);
    hear_syncs(3, 5);
    hear_syncs(4, 5);
    EXPECT_EQ(tracker.choose(1, start + 1s), std::nullopt);
    EXPECT_EQ(tracker.choose(1, start + 1749ms), std::nullopt);
    // The wait for the receiver's own clock ends at exactly 1750 ms. Clocks 3 and 4 tie with five
    // samples, and 4 is taken.
    EXPECT_EQ(tracker.choose(1, start + 1750ms), (ClockChoice{4, MostHeard}));
    hear({.type = Datagram::Announce, .grandmaster = 2});
    // An announced grandmaster wins over clocks heard more often: 2 has three samples against
    // five.
    EXPECT_EQ(tracker.choose(1, start + 2s), (ClockChoice{2, Grandmaster}));
    hear_syncs(1, 1);
    // The third sample makes the receiver's own clock usable, and it then wins at once, without
    // any wait.
    EXPECT_EQ(tracker.choose(1, start), (ClockChoice{1, ReceiversOwn}));
}

TEST_F(ClockTrackerTest, ASeventeenthClockIsNotTracked) {
    for (ClockIdentity source = 1; source <= 17; ++source) {
        EXPECT_EQ(hear({.source = source}), source <= 16);
    }
}

TEST_F(ClockTrackerTest, OnlyTheReceiversAreHeard) {
    hear_syncs(1, 3);
    // The receiver's own clock half a minute ahead, and a grandmaster, from a host that is no receiver.
    EXPECT_FALSE(hear({.seconds = 30}, {}, "b"));
    EXPECT_FALSE(hear({.type = Datagram::Announce, .grandmaster = 2}, {}, "b"));
    EXPECT_EQ(tracker.time_at(1, start), 0U);
    EXPECT_EQ(tracker.describe(), "heard 0000000000000001 from a x3; grandmaster none announced");

    tracker.admit(std::vector<std::string>{"c", "d"}, std::nullopt);
    EXPECT_TRUE(hear({.source = 2}, {}, "d"));
}

TEST_F(ClockTrackerTest, TheReceiversOwnClockAlwaysHasAPlaceAndASilentClockGivesUpItsOwn) {
    // These sixteen clocks fill the table before the receiver's own is heard for the first time.
    for (ClockIdentity source = 2; source <= 17; ++source) {
        hear({.source = source});
    }
    for (int sample = 0; sample < 3; ++sample) {
        EXPECT_TRUE(hear({.source = 1}, 1s));
    }
    EXPECT_EQ(tracker.choose(1, start + 1s), (ClockChoice{1, ReceiversOwn}));
    // At 4 s the others have been silent for exactly the limit and keep their places; one
    // millisecond later a place comes free.
    EXPECT_FALSE(hear({.source = 18}, 4s));
    EXPECT_TRUE(hear({.source = 18}, 4001ms));
    // Two places changed hands, one for clock 1 and one for clock 18, and clocks 2 and 3 are the
    // ones that lost them.
    EXPECT_THAT(tracker.describe(), Not(AnyOf(HasSubstr("0000000000000002"), HasSubstr("0000000000000003"))));

    // The others, last heard at the start and just after 4 s, give way; the receiver's own, as silent, does not.
    for (ClockIdentity source = 19; source <= 40; ++source) {
        // Clocks 4 to 17 and 18 make fifteen places, taken by 19 to 33. From 34 on, the newcomers
        // heard at this same moment hold them.
        EXPECT_EQ(hear({.source = source}, 10s), source <= 33);
    }
    EXPECT_THAT(tracker.describe(), HasSubstr("0000000000000001 from a x3"));
}

} // namespace
} // namespace corvane::airplay
