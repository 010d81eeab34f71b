/*
 * Moves one route state through selection, loss and reset, and tells the pipeline to activate or
 * pause along the way. Device-list updates and pipeline failures both lead to lose(), which acts
 * only on a playable route, while select() publishes each stage itself. The generation counter is
 * shared by select() and reset(), so that a selection suspended in its activation can tell that it
 * has been overtaken.
 */
#include "Routing/OutputRouteManager.h"

#include "Diagnostics/Log.h"

namespace larkmoor {

OutputRouteManager::OutputRouteManager(CoreAudioDeviceProvider& provider, AudioPipeline& pipeline, Scheduler& scheduler)
    : provider_(provider),
      pipeline_(pipeline),
      deviceWatcher_(provider.deviceUpdates().subscribe([this](const auto&) { handleDeviceList(); })),
      failureWatcher_(pipeline.failures().subscribe([this](RouteUnavailableReason reason) { lose(reason); })),
      scope_(scheduler) {}

Task<std::vector<LocalAudioDevice>> OutputRouteManager::refreshDevices() {
    co_return provider_.currentDevices();
}

Task<std::expected<void, AudioRouteError>> OutputRouteManager::select(OutputRoute route) {
    using Failure = std::unexpected<AudioRouteError>;
    // Taken before the checks, so even a selection that fails at once overtakes one still waiting
    // for the pipeline.
    const std::uint64_t generation = ++generation_;
    const std::optional<QString> uid = route.deviceUID();
    if (!uid) {
        publish(RouteState::Unavailable{route, RouteUnavailableReason::noSelection});
        co_return Failure(AudioRouteError::NoDeviceSelected{});
    }
    if (!provider_.deviceExists(*uid)) {
        qCCritical(Log::routeLocal, "selected device is not present: %s", qUtf8Printable(*uid));
        publish(RouteState::Unavailable{route, RouteUnavailableReason::deviceDisappeared});
        co_return Failure(AudioRouteError::DeviceNotFound{*uid});
    }

    publish(RouteState::Switching{state().route(), route});
    const auto activated = co_await scope_.wait(pipeline_.activate(route));
    // If selection 1 is waiting when selection 2 starts, it resumes with 1 against 2 and leaves
    // the state to the newer call. The error then says only that this call did not win.
    if (generation != generation_) {
        co_return Failure(AudioRouteError::RendererFailed{});
    }
    if (!activated) {
        qCCritical(Log::routeLocal, "renderer activation failed for the selected device");
        publish(RouteState::Failed{route, AudioRouteError::RendererFailed{}});
        co_return Failure(AudioRouteError::RendererFailed{});
    }
    // Published before the list is looked at again, since lose() ignores a route that is not yet
    // playable.
    publish(RouteState::Ready{route});
    qCInfo(Log::routeLocal, "route ready: %s", qUtf8Printable(*uid));
    // The device may have gone during the activation.
    handleDeviceList();
    co_return std::expected<void, AudioRouteError>();
}

std::optional<LocalAudioDevice> OutputRouteManager::currentSystemDefaultForDisplayOnly() const {
    return provider_.systemDefaultOutputForDisplayOnly();
}

void OutputRouteManager::reset() {
    // Makes a selection that is still waiting give up instead of publishing over Idle.
    ++generation_;
    publish(RouteState::Idle{});
}

std::optional<RoutingVerifier::Verdict> OutputRouteManager::verifyActiveRouting() {
    if (!state().isPlayable()) {
        return std::nullopt;
    }
    const OutputRoute route = state().route();
    // The dereference relies on a playable route naming a device: select() publishes Ready only
    // after it has found a UID.
    auto verdict = RoutingVerifier::verify(provider_.hardware(), *route.deviceUID());
    if (!verdict.passes()) {
        qCCritical(Log::routeLocal, "routing verification failed; audio is not exclusively on the selected device");
        publish(RouteState::Failed{
            route, AudioRouteError::RoutingVerificationFailed{verdict.expectedUID, verdict.actualUIDs}});
    }
    return verdict;
}

void OutputRouteManager::publish(RouteState state) {
    // Equal states are dropped, so subscribers hear of changes only.
    if (state != states_.current()) {
        states_.send(std::move(state));
    }
}

void OutputRouteManager::handleDeviceList() {
    // The list and the route as they are now: either may have changed since the list was sent.
    const std::optional<QString> uid = state().route().deviceUID();
    if (!uid) {
        return;
    }
    if (!provider_.deviceExists(*uid)) {
        lose(RouteUnavailableReason::deviceDisappeared);
    } else if (state().is<RouteState::Unavailable>()) {
        // Only noted in the log: the state stays Unavailable until another select() or a reset(),
        // so playback does not resume by itself.
        qCInfo(Log::routeLocal, "previously unavailable output is present again");
    }
}

void OutputRouteManager::lose(RouteUnavailableReason reason) {
    if (!state().isPlayable()) {
        return;
    }
    if (reason == RouteUnavailableReason::deviceDisappeared) {
        qCCritical(Log::routeLocal, "selected output disappeared; pausing rather than falling back");
    }
    // Paused first, so that whoever hears of the loss finds the pipeline already told to stop.
    pipeline_.pause();
    publish(RouteState::Unavailable{state().route(), reason});
}

} // namespace larkmoor
