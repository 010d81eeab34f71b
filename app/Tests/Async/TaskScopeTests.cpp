/*
 * Checks that a coroutine bound to a TaskScope goes on when the clock or an answer lets it, and
 * unwinds when its scope is cancelled or destroyed or when what it awaits dies. One shared
 * coroutine writes its progress into a list, which each test compares after moving the clock or
 * letting the event loop run.
 */
#include "Async/Completion.h"
#include "Async/TaskScope.h"
#include "Support/DrivenClock.h"
#include "Support/Waiting.h"

namespace larkmoor {

namespace {

using testing::ElementsAre;
using Steps = std::vector<std::string>;

Task<> sleepThenAsk(TaskScope& scope, Completion<std::string>& answer, Steps& steps) {
    // Written whenever the coroutine's frame goes, at its end or when it is unwound. A "left" with
    // no answer before it therefore means unwound.
    const auto leave = qScopeGuard([&] { steps.emplace_back("left"); });
    co_await scope.sleep(1s);
    steps.emplace_back("slept");
    steps.push_back(co_await scope.wait(answer.wait()));
}

struct TaskScopeTest : testing::Test {
    DrivenClock clock;
    Steps steps;
    Completion<std::string> answer;
    std::unique_ptr<TaskScope> scope = std::make_unique<TaskScope>(clock);
};

TEST_F(TaskScopeTest, ContinuesAfterTheSleepAndWithTheFirstAnswer) {
    sleepThenAsk(*scope, answer, steps);
    clock.advance(999ms);
    EXPECT_THAT(steps, ElementsAre());
    clock.advance(1ms);
    answer.finish("first");
    answer.finish("second");
    // finish() does not resume the waiter itself; that takes the event loop. The second answer is
    // ignored.
    EXPECT_THAT(steps, ElementsAre("slept"));
    settle();
    EXPECT_THAT(steps, ElementsAre("slept", "first", "left"));
}

TEST_F(TaskScopeTest, CancellingUnwindsASleeperAndItsTimer) {
    sleepThenAsk(*scope, answer, steps);
    scope->cancel();
    // Cancelling unwinds at once, without the event loop, and takes the pending timer along.
    EXPECT_THAT(steps, ElementsAre("left"));
    EXPECT_EQ(clock.nextDelay(), std::nullopt);
}

TEST_F(TaskScopeTest, AnAnswerOnItsWayNeverReachesADeadOwner) {
    sleepThenAsk(*scope, answer, steps);
    clock.advance(1s);
    answer.finish("late");
    // The answer has been given but not delivered when the scope dies.
    scope.reset();
    settle();
    EXPECT_THAT(steps, ElementsAre("slept", "left"));
}

TEST_F(TaskScopeTest, AWaiterUnwindsWhenWhatItAwaitsDies) {
    {
        Completion<std::string> abandoned;
        sleepThenAsk(*scope, abandoned, steps);
        clock.advance(1s);
    }
    settle();
    EXPECT_THAT(steps, ElementsAre("slept", "left"));
}

TEST_F(TaskScopeTest, ALimitedWaitEndsWithTheAnswerOrWithout) {
    // Both waits begin at the same moment, so after one second the first has run out, while the
    // second still has a second left for the answer.
    auto impatient = scope->wait(answer.wait(), 1s);
    auto patient = scope->wait(answer.wait(), 2s);
    clock.advance(1s);
    answer.finish("here");
    EXPECT_EQ(await(std::move(impatient)), std::nullopt);
    EXPECT_EQ(await(std::move(patient)), "here");
}

TEST(SystemScheduler, FiresNoSoonerThanAskedAndNotOnceCancelled) {
    Scheduler& scheduler = Scheduler::system();
    const Instant start = scheduler.now();
    Timer timer = scheduler.after(1ms, [] { FAIL(); });
    // Assigning over the pending timer cancels it. Its failure would come after 1 ms, well within
    // the wait for the new one.
    timer = scheduler.after(20ms, [] {});
    ASSERT_TRUE(waitUntil([&] { return !timer.isPending(); }));
    EXPECT_GE(scheduler.now() - start, 20ms);
}

} // namespace

} // namespace larkmoor
