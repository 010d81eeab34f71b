#include "base/async/spawn.h"
#include "serve/pairing_flow.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(PairingFlow, ACodeExpiresThreeMinutesAfterItWasShown) {
    const char* const receiver = std::getenv("RECEIVER");
    ASSERT_NE(receiver, nullptr);
    base::Runtime runtime(base::Runtime::Time::Driven);
    PairingFlow flow(nullptr);
    runtime.advance(1h);
    ASSERT_EQ(runtime.run(flow.request_code(receiver, "Den")).event, ipc::Event::pairing_code_shown("Den"));

    auto deadline = base::spawn(flow.deadline());
    runtime.advance(180s - 1ms);
    EXPECT_TRUE(deadline.running());
    runtime.advance(1ms);
    ASSERT_TRUE(deadline.finished());
    EXPECT_EQ(flow.expire(), ipc::Event::pairing_failed("Den", "expired", "no code was entered in time"));

    deadline = base::spawn(flow.deadline());
    runtime.advance(1h);
    EXPECT_TRUE(deadline.running());
    EXPECT_EQ(runtime.run(flow.submit_code(*airplay::PairingCode::parse("1234"))).refusal.value().code, "no_pairing");
}

} // namespace
} // namespace corvane
