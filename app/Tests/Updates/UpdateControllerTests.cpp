/*
 * Drives an update controller with a clock moved by hand and a feed answered by hand. Each check
 * adds a Completion to `requests` and waits on it until answer() finishes the newest one and
 * settles the event loop, so that the status is up to date when the test looks. Controllers
 * launched in one test share the same settings, which is how a later one knows an earlier choice.
 */
#include "Async/Completion.h"
#include "Platform/Linux/SettingsFile.h"
#include "Support/DrivenClock.h"
#include "Support/Waiting.h"
#include "Updates/UpdateController.h"

#include <QTemporaryDir>

#include <deque>

namespace larkmoor {
namespace {

class UpdateControllerTest : public testing::Test {
protected:
    UpdateController launch() {
        return {"1.9", [this] { return requests.emplace_back().wait(); }, defaults, clock};
    }

    void answer(const std::optional<QString>& version) {
        requests.back().finish(version);
        settle();
    }

    const QTemporaryDir folder;
    SettingsFile defaults{folder.filePath("settings.json")};
    DrivenClock clock;
    // A deque does not move its elements when it grows at the end, so earlier requests stay where
    // they are.
    std::deque<Completion<std::optional<QString>>> requests;
};

TEST_F(UpdateControllerTest, OffersOnlyANewerRelease) {
    // Parts compare as numbers, so 1.10 is newer than 1.9, and 1.9.0 equals it. A beta is not
    // offered, and text that is no version counts like no answer at all.
    const std::pair<std::optional<QString>, UpdatePhase> cases[] = {
        {"1.10", UpdatePhase::Available{"1.10"}}, {"1.9.0", UpdatePhase::UpToDate{}},
        {"1.8.7", UpdatePhase::UpToDate{}},       {"2.0-beta", UpdatePhase::UpToDate{}},
        {"soon", UpdatePhase::Unreachable{}},     {std::nullopt, UpdatePhase::Unreachable{}},
    };
    UpdateController updates = launch();
    updates.start();
    for (const auto& [latest, phase] : cases) {
        // start() has already begun a check, so the first call here joins it. That makes six
        // requests for six cases.
        updates.checkNow();
        EXPECT_EQ(updates.status().phase, UpdatePhase::Checking{});
        clock.advance(1s);
        answer(latest);
        EXPECT_EQ(updates.status(), (UpdateStatus{"1.9", clock.wallTime(), true, phase}));
    }
    EXPECT_EQ(requests.size(), std::size(cases)) << "a check under way is not begun again";
}

TEST_F(UpdateControllerTest, ChecksDailyUntilTurnedOffWhichIsRemembered) {
    UpdateController updates = launch();
    // Has no effect before start(), so the phase stays idle.
    updates.checkNow();
    EXPECT_EQ(updates.status().phase, UpdatePhase::Idle{});
    updates.start();
    answer("1.9");
    // A second start() must not add a check: the two requests counted below are the first one and
    // the daily one.
    updates.start();
    clock.advance(24h);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(updates.status().phase, UpdatePhase::UpToDate{}) << "a scheduled check shows only its result";
    answer("2.0");

    Recorder statuses(updates.statusUpdates());
    // Drops what has been delivered so far, so that only the change below is counted.
    statuses.take();
    updates.setAutomaticChecks(false);
    // Repeating the same choice publishes nothing.
    updates.setAutomaticChecks(false);
    EXPECT_EQ(statuses.take().size(), 1U);

    UpdateController relaunched = launch();
    relaunched.start();
    // Both controllers are alive on this clock, so the unchanged count shows that neither checks
    // any more.
    clock.advance(48h);
    EXPECT_EQ(requests.size(), 2U);
    EXPECT_EQ(relaunched.status(), UpdateStatus{.runningVersion = "1.9"});
}

TEST_F(UpdateControllerTest, WithoutAFeedNeverChecksAndNeverSaysItCouldNot) {
    UpdateController updates{"1.9", {}, defaults, clock};
    Recorder statuses(updates.statusUpdates());
    updates.start();
    updates.checkNow();
    // Without a feed the status keeps reporting automatic checks as off, even after this.
    updates.setAutomaticChecks(true);
    clock.advance(48h);
    settle();
    const UpdateStatus unchecked{.runningVersion = "1.9", .automaticChecksEnabled = false, .hasFeed = false};
    EXPECT_THAT(statuses.take(), testing::ElementsAre(unchecked));
    EXPECT_EQ(updates.status(), unchecked);
}

} // namespace
} // namespace larkmoor
