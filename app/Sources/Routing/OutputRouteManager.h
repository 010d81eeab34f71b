#pragma once

#include "Async/TaskScope.h"
#include "Contracts/AudioPipeline.h"
#include "Contracts/OutputRouteManaging.h"
#include "Routing/CoreAudioDeviceProvider.h"
#include "Routing/RoutingVerifier.h"

namespace larkmoor {

/// Binds the pipeline to the chosen device, and pauses rather than falls back when that device is lost.
/// A selection that a later one overtakes fails without publishing anything more.
class OutputRouteManager final : public OutputRouteManaging {
public:
    /// `provider` and `pipeline` must outlive the manager.
    OutputRouteManager(CoreAudioDeviceProvider& provider, AudioPipeline& pipeline, Scheduler& scheduler);

    RouteState state() const override { return states_.current(); }
    Stream<RouteState>& stateUpdates() override { return states_; }
    Stream<std::vector<LocalAudioDevice>>& availableDevices() override { return provider_.deviceUpdates(); }
    Task<std::vector<LocalAudioDevice>> refreshDevices() override;
    Task<std::expected<void, AudioRouteError>> select(OutputRoute route) override;
    std::optional<LocalAudioDevice> currentSystemDefaultForDisplayOnly() const override;
    void reset() override;

    /// Fails the route if its audio goes anywhere else. None unless a device is ready.
    std::optional<RoutingVerifier::Verdict> verifyActiveRouting();

private:
    void publish(RouteState state);
    void handleDeviceList();
    void lose(RouteUnavailableReason reason);

    CoreAudioDeviceProvider& provider_;
    AudioPipeline& pipeline_;
    Broadcaster<RouteState> states_;
    std::uint64_t generation_ = 0;
    Subscription deviceWatcher_;
    Subscription failureWatcher_;
    TaskScope scope_;
};

} // namespace larkmoor
