/*
 * Pins down how Broadcaster, EventStream and Mailbox deliver: handlers run later, from the event
 * loop, and not inside send() or post(). The tests therefore send first, let the loop run through
 * Recorder, settle() or waitUntil(), and only then compare.
 */
#include "Async/Broadcaster.h"
#include "Async/EventStream.h"
#include "Async/Mailbox.h"
#include "Support/Waiting.h"

#include <numeric>
#include <thread>

namespace larkmoor {

namespace {

using testing::ElementsAre;

TEST(Broadcaster, EverySubscriberEndsOnTheNewestValueEvenWhenAHandlerSends) {
    Broadcaster<int> numbers(1);
    const Subscription echo = numbers.subscribe([&](int number) {
        // Answering only the 2 keeps the handler from answering itself forever.
        if (number == 2) {
            numbers.send(3);
        }
    });
    Recorder early(numbers);
    numbers.send(2);
    Recorder late(numbers);

    EXPECT_EQ(numbers.current(), 2) << "a handler ran inside send()";
    EXPECT_THAT(early.take(), ElementsAre(1, 2, 3));
    EXPECT_THAT(late.take(), ElementsAre(2, 3));
}

TEST(Broadcaster, UnsubscribingDropsValuesAlreadyOnTheirWay) {
    std::vector<int> seen;
    Subscription subscription;
    {
        Broadcaster<int> numbers(1);
        subscription = numbers.subscribe([&](int number) {
            // The handler gives up its own subscription while it runs. Both 1 and 2 were on their
            // way by then, and the broadcaster is already destroyed, yet only 1 is seen.
            subscription.reset();
            seen.push_back(number);
        });
        numbers.send(2);
    }
    settle();
    EXPECT_THAT(seen, ElementsAre(1));
}

TEST(EventStream, KeepsOnlyItsBacklogWhileNobodyListens) {
    EventStream<int> forgetful;
    EventStream<int> patient(2);
    for (const int number : {1, 2, 3}) {
        forgetful.send(number);
        patient.send(number);
    }
    EXPECT_THAT(Recorder(forgetful).take(), ElementsAre());
    // The first listener takes the backlog with it, so the next one finds nothing.
    EXPECT_THAT(Recorder(patient).take(), ElementsAre(2, 3));
    EXPECT_THAT(Recorder(patient).take(), ElementsAre());
}

TEST(Mailbox, DeliversInOrderUntilItIsDestroyed) {
    auto mailbox = std::make_unique<Mailbox>();
    std::vector<int> expected(500);
    std::iota(expected.begin(), expected.end(), 0);
    std::vector<int> seen;
    {
        // Joined at the end of this block, so no other thread uses the mailbox when it is
        // destroyed below.
        const std::jthread sender([&] {
            for (const int number : expected) {
                mailbox->post([&seen, number] { seen.push_back(number); });
            }
        });
        ASSERT_TRUE(waitUntil([&] { return seen.size() == expected.size(); }));
    }
    // The mailbox is destroyed by its own task. The task queued behind it must not run, or it
    // would clear what was seen.
    mailbox->post([&] { mailbox.reset(); });
    mailbox->post([&] { seen.clear(); });
    settle();
    EXPECT_FALSE(mailbox);
    EXPECT_EQ(seen, expected);
}

} // namespace

} // namespace larkmoor
