/*
 * Tests how OutputRouteManager selects devices, reacts to their loss and verifies where audio
 * goes. ScriptedHardware supplies the device list, and ScriptedPipeline leaves each activation
 * pending until the test finishes it, so the moments between request and result can be arranged
 * freely. The states recorder collects published routes; take() returns and clears them, so each
 * expectation covers only what came since.
 */
#include "Async/Completion.h"
#include "Async/EventStream.h"
#include "Routing/OutputRouteManager.h"
#include "Support/DrivenClock.h"
#include "Support/ScriptedHardware.h"
#include "Support/Waiting.h"

#include <deque>

namespace larkmoor {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Reason = RouteUnavailableReason;
using Outcome = std::expected<void, AudioRouteError>;

struct ScriptedPipeline final : AudioPipeline {
    AudioPipelineDiagnostics diagnostics() const override { return {}; }
    Stream<Reason>& failures() override { return failed; }
    // Adds a pending completion and waits on it; the test decides through activations when and how
    // it ends. A deque is needed because it leaves existing elements in place when it grows at the
    // end, while tasks may still wait on them.
    Task<Outcome> activate(OutputRoute) override { return activations.emplace_back().wait(); }
    void deactivate() override {}
    Outcome play() override { return {}; }
    void pause() override { ++pauses; }
    void flush() override {}

    std::deque<Completion<Outcome>> activations;
    EventStream<Reason> failed;
    int pauses = 0;
};

class OutputRouteManagerTest : public testing::Test {
protected:
    // Discards what the subscription delivered at first, so tests see only the states they cause.
    void SetUp() override { states.take(); }

    void makeReady(const LocalAudioDevice& device) {
        auto selection = manager.select(device);
        // The activation exists as soon as select() returns. back() is the one just added, even if
        // older ones are still pending.
        pipeline.activations.back().finish();
        ASSERT_TRUE(await(std::move(selection)));
        states.take();
    }

    CoreAudioDeviceProvider provider{std::make_unique<ScriptedHardware>()};
    ScriptedHardware& hardware = static_cast<ScriptedHardware&>(provider.hardware());
    ScriptedPipeline pipeline;
    DrivenClock clock;
    OutputRouteManager manager{provider, pipeline, clock};
    // Declared last because it subscribes to the manager, which in turn needs the provider,
    // pipeline and clock above it.
    Recorder<RouteState> states{manager.stateUpdates()};
};

TEST_F(OutputRouteManagerTest, ListsPlayableDevicesByNameAndPublishesOnlyChanges) {
    Recorder lists(manager.availableDevices());
    hardware.plug({television, desk});
    EXPECT_THAT(lists.take(), ElementsAre(ElementsAre(desk, television)));

    const LocalAudioDevice shouting{.uid = "loud", .name = "DESK", .outputChannelCount = 2};
    // The microphone declares no output channels and is left out. The amp has no name and is
    // listed under its uid.
    hardware.plug({desk, {.uid = "mic", .name = "Microphone"}, shouting, {.uid = "amp", .outputChannelCount = 1}});
    EXPECT_THAT(lists.take(),
                ElementsAre(ElementsAre(LocalAudioDevice{.uid = "amp", .name = "amp", .outputChannelCount = 1}, desk,
                                        shouting)));
}

TEST_F(OutputRouteManagerTest, PublishesEachFailedSelectionOnce) {
    const LocalAudioDevice absent{.uid = "absent"};
    EXPECT_EQ(await(manager.select({})).error(), AudioRouteError::NoDeviceSelected{});
    EXPECT_EQ(await(manager.select(absent)).error(), AudioRouteError::DeviceNotFound{"absent"});
    // Repeats the failure above. The state is unchanged, so it is not published again.
    EXPECT_FALSE(await(manager.select(absent)));
    EXPECT_THAT(pipeline.activations, IsEmpty());

    auto refused = manager.select(desk);
    // Whatever error the pipeline gives, here NoDeviceSelected, the caller and the published state
    // get RendererFailed.
    pipeline.activations.back().finish(std::unexpected<AudioRouteError>(AudioRouteError::NoDeviceSelected{}));
    EXPECT_EQ(await(std::move(refused)).error(), AudioRouteError::RendererFailed{});
    EXPECT_THAT(states.take(), ElementsAre(RouteState::Unavailable{{}, Reason::noSelection},
                                           RouteState::Unavailable{absent, Reason::deviceDisappeared},
                                           RouteState::Switching{absent, desk},
                                           RouteState::Failed{desk, AudioRouteError::RendererFailed{}}));
}

TEST_F(OutputRouteManagerTest, LosingTheDevicePausesOnceAndItsReturnChangesNothing) {
    makeReady(desk);
    hardware.plug({desk});
    EXPECT_THAT(states.take(), IsEmpty());

    hardware.plug({television});
    // A second report of the same loss: the first reason stands, and playback is not paused again.
    pipeline.failed.send(Reason::rendererFailed);
    EXPECT_THAT(states.take(), ElementsAre(RouteState::Unavailable{desk, Reason::deviceDisappeared}));
    // The device is back, but the route stays unavailable until someone selects it.
    hardware.plug({desk, television});
    EXPECT_THAT(states.take(), IsEmpty());
    EXPECT_EQ(pipeline.pauses, 1);
}

TEST_F(OutputRouteManagerTest, ADeviceChosenAsAnotherGoesIsNotMarkedAsGone) {
    makeReady(desk);
    // Unlike in the test above, nothing is awaited or taken between the loss and the next
    // selection. The notices about the desk must then not affect the television or pause it.
    hardware.plug({television});
    pipeline.failed.send(Reason::deviceDisappeared);
    makeReady(television);
    EXPECT_EQ(manager.state(), RouteState::Ready{television});
    EXPECT_EQ(pipeline.pauses, 0);
}

TEST_F(OutputRouteManagerTest, ASelectionOvertakenByAnotherOrByResetPublishesNothingMore) {
    auto overtaken = manager.select(desk);
    makeReady(television);
    // The older activation succeeds only after the television is ready; its selection still has to
    // fail and publish nothing.
    pipeline.activations.front().finish();
    EXPECT_FALSE(await(std::move(overtaken)));
    EXPECT_THAT(states.take(), IsEmpty());

    auto abandoned = manager.select(desk);
    // reset() overtakes a pending selection just as a newer one does, so the late success must
    // leave the state idle.
    manager.reset();
    pipeline.activations.back().finish();
    EXPECT_FALSE(await(std::move(abandoned)));
    EXPECT_EQ(manager.state(), RouteState::Idle{});
}

TEST_F(OutputRouteManagerTest, VerificationFailsOnlyWhenAudioIsSeenElsewhere) {
    // With no device selected there is nothing to verify, hence no result rather than a failure.
    EXPECT_EQ(manager.verifyActiveRouting(), std::nullopt);
    // The first entry, {}, is an absent optional, unlike the empty list after it. Neither shows
    // audio on another device, so both pass.
    for (const auto& harmless : std::vector<std::optional<QStringList>>{{}, QStringList(), QStringList{"desk"}}) {
        makeReady(desk);
        hardware.inUse = harmless;
        EXPECT_TRUE(manager.verifyActiveRouting()->passes());
        EXPECT_THAT(states.take(), IsEmpty());
    }
    // Anything but exactly one entry for the desk fails, including the desk listed twice. Each
    // round calls makeReady() again, because the previous one ended in Failed.
    for (const QStringList& wrong : {QStringList{"tv"}, QStringList{"desk", "tv"}, QStringList{"desk", "desk"}}) {
        makeReady(desk);
        hardware.inUse = wrong;
        EXPECT_FALSE(manager.verifyActiveRouting()->passes());
        EXPECT_THAT(states.take(),
                    ElementsAre(RouteState::Failed{desk, AudioRouteError::RoutingVerificationFailed{"desk", wrong}}));
    }
}

} // namespace
} // namespace larkmoor
