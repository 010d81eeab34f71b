#include "base/async/asio.h"
#include "base/async/blocking.h"
#include "base/async/select.h"
#include "base/async/signal.h"
#include "base/async/spawn.h"
#include "base/result.h"

#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <future>
#include <gmock/gmock.h>
#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using Socket = boost::asio::local::stream_protocol::socket;

struct Async : testing::Test {
    Runtime runtime{Runtime::Time::Driven};
};

Task<int> after(Duration delay, int value, std::shared_ptr<int> = {}) {
    co_await sleep_for(delay);
    co_return value;
}

TEST_F(Async, TimeoutFollowsTheDrivenClockAndDestroysTheLoser) {
    auto witness = std::make_shared<int>();
    auto late = spawn(timeout(60s, after(61s, 1, witness)));
    auto early = spawn(timeout(60s, all_of(after(59s, 2), after(30s, 3))));
    runtime.advance(60s - 1ns);
    EXPECT_TRUE(late.running());
    EXPECT_TRUE(runtime.has_timer(1ns));
    EXPECT_EQ(runtime.run(early.join()), std::tuple(2, 3));
    runtime.advance(1ns);
    EXPECT_EQ(runtime.run(late.join()), std::nullopt);
    EXPECT_EQ(witness.use_count(), 1);
}

Task<std::vector<int>> merge(Receiver<int> left, Receiver<int> right, std::size_t count) {
    std::vector<int> seen;
    while (seen.size() < count) {
        auto [nested, second] = co_await first_of(timeout(1h, left.recv()), right.recv());
        seen.push_back(nested ? ***nested : **second);
    }
    co_return seen;
}

TEST_F(Async, FirstOfLosesNoValueWhenSeveralArriveInOneTurn) {
    auto left = make_channel<int>();
    auto right = make_channel<int>();
    auto merged = spawn(merge(std::move(left.receiver), std::move(right.receiver), 3));
    runtime.settle();
    left.sender.send(1);
    right.sender.send(3);
    left.sender.send(2);
    EXPECT_THAT(runtime.run(merged.join()), ElementsAre(1, 2, 3));
}

Task<int> sum(Receiver<int> numbers) {
    int total = 0;
    while (const auto number = co_await numbers.recv()) {
        total += *number;
    }
    co_return total;
}

TEST_F(Async, ChannelCarriesValuesFromThreadsAndClosesWithTheLastSender) {
    auto channel = make_channel<int>();
    const auto produce = [](const Sender<int>& sender) {
        for (int i = 0; i < 20'000; ++i) {
            sender.send(1);
        }
    };
    const std::jthread first(produce, channel.sender);
    const std::jthread second(produce, std::move(channel.sender));
    EXPECT_EQ(runtime.run(sum(std::move(channel.receiver))), 40'000);

    const auto orphan = make_channel<int>().sender;
    EXPECT_FALSE(orphan.send(1));
}

TEST_F(Async, AReplacingSendLeavesOnlyTheLatestValueQueued) {
    auto channel = make_channel<int>();
    for (int i = 1; i <= 1'000; ++i) {
        channel.sender.replace(i);
    }
    EXPECT_EQ(channel.receiver.try_recv(), 1'000);
    EXPECT_EQ(channel.receiver.try_recv(), std::nullopt);
    channel.sender.send(1);
    channel.sender.replace(2);
    channel.sender.send(3);
    EXPECT_EQ(channel.receiver.try_recv(), 2);
    EXPECT_EQ(channel.receiver.try_recv(), 3);
}

TEST_F(Async, SignalKeepsOnePermitEvenWhenItsWaiterIsCancelled) {
    const Signal signal;
    auto cancelled = spawn(signal.wait());
    runtime.settle();
    signal.notify();
    signal.notify();
    cancelled = {};
    auto first = spawn(signal.wait());
    auto second = spawn(signal.wait());
    runtime.settle();
    EXPECT_TRUE(first.finished());
    EXPECT_TRUE(second.running());
}

Task<> cancel_self(TaskHandle<>& own, int& steps) {
    own = {};
    ++steps;
    co_await timeout(1s, forever());
    ++steps;
}

TEST_F(Async, ATaskThatCancelsItselfStopsAtItsNextWait) {
    int steps = 0;
    TaskHandle<> handle;
    handle = spawn(cancel_self(handle, steps));
    runtime.advance(1h);
    EXPECT_EQ(steps, 1);
}

Task<std::string> read_four(Socket& socket) {
    std::string text(4, '\0');
    co_await boost::asio::async_read(socket, boost::asio::buffer(text), use_task);
    co_return text;
}

TEST_F(Async, ACancelledAsioOperationTakesNoLaterBytes) {
    Socket ours(runtime.io());
    Socket theirs(runtime.io());
    boost::asio::local::connect_pair(ours, theirs);
    auto stalled = spawn(timeout(1s, read_four(ours)));
    theirs.send(boost::asio::buffer("ab", 2));
    runtime.advance(1s);
    EXPECT_EQ(runtime.run(stalled.join()), std::nullopt);

    auto dropped = spawn(timeout(1s, read_four(ours)));
    runtime.settle();
    dropped = {};
    runtime.settle();
    theirs.send(boost::asio::buffer("wxyz", 4));
    EXPECT_EQ(runtime.run(read_four(ours)), "wxyz");
}

Task<> note_signal(Signal signal, bool& noted) {
    co_await signal.wait();
    noted = true;
}

Task<> read_beside(Task<> side_task, Socket socket) {
    const auto owned = spawn(std::move(side_task));
    co_await timeout(1h, read_four(socket));
}

TEST_F(Async, WhatATaskOwnsEndsWithItEvenDuringAnAsioOperation) {
    Socket ours(runtime.io());
    Socket theirs(runtime.io());
    boost::asio::local::connect_pair(ours, theirs);
    const Signal signal;
    bool noted = false;
    auto reader = spawn(read_beside(note_signal(signal, noted), std::move(ours)));
    runtime.settle();
    signal.notify();
    reader = {};
    runtime.settle();
    EXPECT_FALSE(noted);
}

TEST_F(Async, AStuckBlockingJobDelaysNoOtherAndCanBeAbandoned) {
    std::promise<void> release;
    auto stuck = spawn(timeout(5s, run_blocking([gate = release.get_future()] { gate.wait(); })));
    runtime.settle();
    EXPECT_EQ(runtime.run(run_blocking([] { return 7; })), 7);
    runtime.advance(5s);
    EXPECT_EQ(runtime.run(stuck.join()), std::nullopt);
    release.set_value();
}

Task<Result<std::string>> fetch(bool works) {
    co_await sleep_for(1ms);
    if (!works) {
        co_return fail(Error::internal("x"));
    }
    co_return std::string(40, 'a');
}

Task<Result<std::size_t>> fetch_twice(bool second_works) {
    co_return (CO_TRY(co_await fetch(true)) + CO_TRY(co_await fetch(second_works))).size();
}

Task<> wait_for_either(int& went_on) {
    co_await first_of(forever(), forever());
    ++went_on;
}

TEST(Closing, NoTaskGoesOnOnceItsRuntimeCloses) {
    int went_on = 0;
    {
        Runtime runtime{Runtime::Time::Driven};
        // Freed fibers are reused last first, so that the arms of a wait come before the waiter in the runtime's
        // own order, in which it cancels them.
        std::vector<TaskHandle<>> earlier;
        for (int count = 0; count < 64; ++count) {
            earlier.push_back(spawn(forever()));
        }
        runtime.settle();
        earlier.clear();
        for (int count = 0; count < 16; ++count) {
            spawn(wait_for_either(went_on)).detach();
        }
        runtime.settle();
    }
    EXPECT_EQ(went_on, 0);
}

TEST(RealTime, ErrorsPropagateOutOfTheMiddleOfAnExpression) {
    Runtime runtime;
    EXPECT_EQ(runtime.run(fetch_twice(true)), 80U);
    EXPECT_EQ(runtime.run(fetch_twice(false)).error().to_string(), "Internal error { x }");
}

} // namespace
} // namespace base
