/*
 * Drives an AppModel through start-up, engine restarts, output selection and diagnostics, then
 * checks the route, the notices, the log and the commands that result. The fixture builds the
 * model from what CoordinatorTest provides plus an update service and a login item that do
 * nothing. Tests about outputs and diagnostics call launch() first to get a registered connection,
 * while the start-up tests call bootstrap() themselves after arranging a failure. Time passes only
 * when a test advances the clock.
 */
#include "LarkmoorApp/AppModel.h"

#include "AppCore/CoordinatorFixture.h"
#include "Async/Broadcaster.h"
#include "Contracts/UpdateService.h"
#include "Platform/Linux/LinuxDirections.h"
#include "Platform/LoginItem.h"

namespace larkmoor {
namespace {

struct NoUpdates final : UpdateService {
    UpdateStatus status() const override { return statuses.current(); }
    Stream<UpdateStatus>& statusUpdates() override { return statuses; }
    void start() override {}
    void checkNow() override {}
    void setAutomaticChecks(bool /*enabled*/) override {}

    Broadcaster<UpdateStatus> statuses;
};

struct NoLoginItem final : LoginItem {
    bool isEnabled() const override { return false; }
    bool setEnabled(bool /*enabled*/) override { return false; }
};

struct AppModelTest : CoordinatorTest {
    void launch() {
        // The order matters: the model must have started before the feed is accepted and the
        // engine reports that it is registered.
        await(model.bootstrap());
        feed.accept();
        report(Event::Registered{true});
        // Reading the commands also clears them, so a test sees just those sent after the launch.
        commands();
    }

    NoUpdates updates;
    NoLoginItem loginItem;
    Directions directions = linuxDirections();
    // Declared last because its initialiser uses the members above, and members are built in
    // declaration order and destroyed in reverse.
    AppModel model{{clock, settings, coordinator, updates, loginItem, directions, settingsFile.trouble()}};
};

TEST_F(AppModelTest, StartingFinishesWithoutAnEngine) {
    engine.isMissing = true;
    await(model.bootstrap());
    EXPECT_THAT(log.lines(), testing::Contains("error: coordinator failed to start").Times(1));
}

TEST_F(AppModelTest, AStartThatFailsBeforeThereIsAnEngineIsToldUntilOneWorks) {
    // A plain file takes the place of the credentials folder, which gives "Not a directory" before
    // an engine is started.
    QFile blocking(folder.filePath("credentials"));
    ASSERT_TRUE(blocking.open(QFile::WriteOnly));
    await(model.bootstrap());
    const QString told = "Could not prepare " + blocking.fileName() + " to keep the Spotify sign-in: Not a directory.";
    EXPECT_EQ(model.popoverInputs().notices, QStringList{told});
    EXPECT_EQ(model.settingsInputs().notices, QStringList{told});

    ASSERT_TRUE(blocking.remove());
    // With the file gone the restart succeeds, and that success withdraws the notice.
    await(model.restartEngine());
    EXPECT_EQ(model.popoverInputs().notices, QStringList());
    engine.isMissing = true;
    await(model.restartEngine());
    EXPECT_EQ(model.popoverInputs().notices, QStringList()) << "the status line tells of a missing engine";
}

TEST_F(AppModelTest, RetryAsksAgainForTheOutputThatWasLost) {
    launch();
    // Nothing has been lost yet, so a retry must leave the route idle.
    model.retryRoute();
    EXPECT_EQ(route(), RouteState::Idle{});

    model.selectRoute(kitchen);
    refuse(kitchen, Reason::airPlayAccessRestricted);
    ASSERT_TRUE(route().is<RouteState::Unavailable>());
    model.retryRoute();
    confirm(kitchen);
    EXPECT_EQ(route(), RouteState::Ready{kitchen});
    EXPECT_EQ(model.settingsInputs().settings.preferredOutputName, "Kitchen");
}

TEST_F(AppModelTest, TheSettingsChoiceRetriesOrClaimsTheOutputUnlessItPlays) {
    launch();
    model.selectRoute(kitchen);
    refuse(kitchen, Reason::airPlayAccessRestricted);
    commands();
    model.setPreferredOutput(kitchen);
    EXPECT_THAT(commands(), ElementsAre("hold kitchen")) << "retried";
    confirm(kitchen);
    EXPECT_EQ(route(), RouteState::Ready{kitchen});

    commands();
    model.setPreferredOutput(kitchen);
    EXPECT_THAT(commands(), IsEmpty()) << "in use, so only remembered";

    become(TransportState::playing);
    become(TransportState::paused);
    // A minute of pause turns Ready into Standby, from which the output must be held anew.
    clock.advance(60s);
    ASSERT_EQ(route(), RouteState::Standby{kitchen});
    commands();
    model.setPreferredOutput(kitchen);
    EXPECT_THAT(commands(), ElementsAre("hold kitchen")) << "claimed";
}

TEST_F(AppModelTest, DiagnosticsAreRefreshedOnlyWhileWanted) {
    launch();
    const auto routeRowASecondLater = [&] {
        // Row 4 is the route; the second gives a running refresh time to happen.
        clock.advance(1s);
        return model.diagnostics().rows.at(4).value;
    };
    model.beginDiagnostics();
    // Begun twice but ended once below: a single end must stop the refreshing.
    model.beginDiagnostics();
    model.selectRoute(kitchen);
    confirm(kitchen);
    EXPECT_EQ(routeRowASecondLater(), "airplay · Kitchen");

    model.endDiagnostics();
    model.selectRoute(study);
    // The old value remains although another output has been selected.
    EXPECT_EQ(routeRowASecondLater(), "airplay · Kitchen");
}

} // namespace
} // namespace larkmoor
