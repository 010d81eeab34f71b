/*
 * Carries out the choice of an output, whether a local device or an AirPlay receiver, and keeps it
 * working through losses, returns, sleep and wake. The intent in the shared state holds what is
 * wanted, while the snapshot's route holds what has been reached. Switching takes several waits,
 * so a coroutine notes the selection number beforehand and gives up if a newer selection has
 * raised it meanwhile. A receiver that idles is released to stand-by and claimed back for
 * playback. Failures go to recovery, to pairing or to stand-by, depending on the reason and on
 * whether music was playing.
 */
#include "AppCore/OutputControl.h"

#include "Diagnostics/Log.h"

#include <QScopeGuard>

namespace larkmoor {
namespace {

using Detail = DiagnosticEvent::Detail;

/// How often members that are listed but silent are dialled again. They are not listed anew when they answer.
constexpr Duration silentMemberInterval = 10s;

std::optional<LocalAudioDevice> withUID(const std::vector<LocalAudioDevice>& devices,
                                        const std::optional<QString>& uid) {
    // An empty optional equals no device's UID, so a missing UID finds nothing.
    const auto device = std::ranges::find(devices, uid, &LocalAudioDevice::uid);
    return device == devices.end() ? std::nullopt : std::optional(*device);
}

} // namespace

OutputControl::OutputControl(CoordinatorState& state, LocalAudio& local, PairingFlow& pairing,
                             AirPlayDiscovering& browser, Options options)
    : state_(state),
      local_(local),
      pairing_(pairing),
      browser_(browser),
      options_(std::move(options)),
      engineOutput_(state),
      handover_(state, local, engineOutput_, browser),
      recovery_(
          state, options_.recoveryBudget, [this](OutputRoute route) { return attemptRecovery(std::move(route)); },
          [this] { reconsiderStandby(); }),
      scope_(state.scheduler) {}

void OutputControl::start() {
    auto& routeManager = local_.routeManager();
    watchers_.push_back(
        routeManager.stateUpdates().subscribe([this](const RouteState& route) { localRouteChanged(route); }));
    // The list matters here only when it contains the chosen device; it may then be worth trying
    // again after a loss.
    watchers_.push_back(routeManager.availableDevices().subscribe([this](const std::vector<LocalAudioDevice>& devices) {
        if (withUID(devices, state_.routeIntent.deviceUID())) {
            chosenOutputListed();
        }
    }));
    watchers_.push_back(browser_.receivers().subscribe(
        [this](const std::vector<AirPlayReceiver>& receivers) { receiversChanged(receivers); }));
    if (state_.routeIntent.isNetworkOutput()) {
        // Chosen while there was no engine to open it.
        markStandby(state_.routeIntent);
    }
}

// The subscriptions go first, so that releasing the device further down is not taken for a loss
// that needs recovery. The intent is cleared before the absent members are published, which makes
// that call cancel the check on silent members too.
void OutputControl::stop() {
    watchers_.clear();
    pairing_.forget();
    abandonPendingWork();
    engineOutput_.reset();
    resumesAfterSwitch_ = false;
    state_.routeIntent = {};
    group_.forget();
    chosenHost_.reset();
    publishAbsentMembers();
    local_.buffer().setDiscarding(false);
    local_.releaseDevice();
}

// Makes selections still waiting give up: one that noted 7 finds 8 when it resumes and returns.
// The hand-over flag is cleared here because an overtaken selectAirPlay() returns without touching
// it.
int OutputControl::overtakeSelection() {
    isHandingOver_ = false;
    return ++state_.selectionGeneration;
}

// Wider than overtakeSelection(), as it also ends a reclaim, recovery, the countdown and pairing.
// selectLocal() and selectAirPlay() call the narrower one, because recovery and reclaim run
// through them and would otherwise end themselves.
void OutputControl::abandonPendingWork() {
    overtakeSelection();
    if (reclaim_) {
        // The member is emptied before finish(), so that whoever is woken by it finds no reclaim
        // under way.
        std::exchange(reclaim_, nullptr)->finish();
    }
    recovery_.cancel();
    recovery_.resetBudget();
    standbyCountdown_.cancel();
    pairing_.end();
}

// Selection

Task<> OutputControl::selectRoute(OutputRoute route) {
    if (route.is<OutputRoute::Unselected>()) {
        // Nothing takes the place of a switch under way, so that one is left to finish.
        recovery_.cancel();
        recovery_.resetBudget();
        standbyCountdown_.cancel();
        pairing_.end();
        co_return;
    }
    abandonPendingWork();
    // Choosing the same output again keeps the group's memory, so that members which are gone are
    // still named.
    if (route != state_.routeIntent) {
        group_.forget();
        chosenHost_.reset();
        publishAbsentMembers();
    }
    if (const auto* device = route.as<LocalAudioDevice>()) {
        co_await selectLocal(*device);
        co_return;
    }
    // selectAirPlay() raises the number once as it starts. From 4 it goes to 5, and if it is still
    // 5 afterwards, no newer choice has come in and pairing may begin for this one.
    const int generation = state_.selectionGeneration + 1;
    co_await selectAirPlay(*route.as<AirPlayReceiver>());
    if (generation == state_.selectionGeneration) {
        pairing_.pair();
    }
}

// Switches to a local device and answers whether it can be played on. The engine is turned to
// local output before the device is selected, and nothing after the wait happens if a newer
// selection has begun.
Task<bool> OutputControl::selectLocal(LocalAudioDevice device) {
    state_.routeIntent = device;
    const int generation = overtakeSelection();
    // Has to be read before select(), which may change the route manager's state.
    const bool isAnotherDevice = local_.routeManager().state().route().deviceUID() != device.uid;
    local_.buffer().setDiscarding(false);
    engineOutput_.selectLocal();
    const auto selected = co_await scope_.wait(local_.routeManager().select(device));
    if (generation != state_.selectionGeneration) {
        co_return false;
    }
    if (!selected) {
        qCCritical(Log::routeLocal, "could not select the requested output");
        resumesAfterSwitch_ = false;
        // The route manager does not repeat a state, not even one that was ignored while a receiver was chosen.
        state_.set(&PlaybackSnapshot::route, local_.routeManager().state());
        if (isAnotherDevice && selected.error().is<AudioRouteError::DeviceNotFound>()) {
            // Nothing has taken the old device's place in the renderer, and it must not stand in.
            local_.renderer().deactivate();
        }
        co_return false;
    }
    // Saved only after success, so that a device which could not be selected does not replace the
    // remembered one.
    state_.settings.setPreferredRoute(PersistedRoute::from(device));
    // While paused the ring still holds seconds of music, which must wait for playback to go on.
    if (state_.isPlaying()) {
        local_.play();
    }
    // A hand-over to a receiver that this choice overtook may have paused the engine. The flag
    // outlives it, so the music goes on here.
    resumeAfterSwitch();
    co_return local_.routeManager().state().isPlayable();
}

// Hands playback over to a receiver and answers whether it is ready. If the engine has to be
// paused on the way, a flag remembers to resume it, either here or in the selection that overtakes
// this one.
Task<bool> OutputControl::selectAirPlay(AirPlayReceiver receiver) {
    state_.routeIntent = receiver;
    const int generation = overtakeSelection();
    standbyCountdown_.cancel();
    if (!state_.engine) {
        qCCritical(Log::routeAirPlay, "no engine attached; cannot select AirPlay");
        co_return false;
    }
    const RouteState before = state_.snapshot().route;
    // An overtaken hand-over may already have paused the engine, so the transport alone would say
    // that nothing was playing. The value is taken now because a failure pauses playback before it
    // is reported.
    const bool wasPlaying = state_.isPlaying() || resumesAfterSwitch_;
    // Between two receivers, or without a working output, nothing plays the engine's audio: it would be lost.
    const bool leavesReceiver = before.isUsable() && before.route().isNetworkOutput();
    if (state_.isPlaying() && (leavesReceiver || (!before.isPlayable() && local_.buffer().hasData()))) {
        state_.send(&Corvane::pause);
        resumesAfterSwitch_ = true;
    }

    // While this is set, no countdown to stand-by, regrouping or reclaim starts. If a newer
    // selection overtakes this one, the flag belongs to that one, hence the return below leaves it
    // alone.
    isHandingOver_ = true;
    const auto handedOver = co_await handover_.run(receiver, generation);
    if (generation != state_.selectionGeneration) {
        co_return false;
    }
    isHandingOver_ = false;
    // Read after a failure as well, so that the members that did not answer or were left out are
    // recorded before the absent ones are published.
    const auto& formed = handover_.formation();
    group_.formed(formed.members, formed.unanswered, formed.leftOut);
    if (!handedOver) {
        group_.ended();
        publishAbsentMembers();
        pausePlayback();
        // Whichever receiver the engine has open, this one or the one before, must not stay taken or play on.
        engineOutput_.selectLocal();
        reportRouteUnavailable(receiver, handedOver.error(), wasPlaying);
        co_return false;
    }
    // Kept so that the receiver can be recognised by its host when it turns up under another name.
    chosenHost_ = formed.receiver.resolvedHost;
    state_.set(&PlaybackSnapshot::route, RouteState::Ready{receiver});
    publishAbsentMembers();
    state_.settings.setPreferredRoute(PersistedRoute::from(receiver));
    qCInfo(Log::routeAirPlay, "selected AirPlay receiver");
    resumeAfterSwitch();
    reconsiderStandby();
    co_return true;
}

// Puts the pause into the snapshot at once instead of waiting for news from the engine, so that
// the steps that follow already see playback as stopped.
void OutputControl::pausePlayback() {
    state_.send(&Corvane::pause);
    if (state_.isPlaying()) {
        state_.set(&PlaybackSnapshot::transport, TransportState::paused);
    }
}

void OutputControl::resumeAfterSwitch() {
    // Clearing the flag as it is read gives one play for one pause.
    if (std::exchange(resumesAfterSwitch_, false)) {
        state_.send(&Corvane::play);
    }
}

Task<> OutputControl::connectAfterPairing(PairingFlow::Paired paired) {
    // The choice may have changed during pairing, in which case nothing is connected. The intent
    // is compared first, so a stale pairing never starts a hand-over.
    if (state_.routeIntent != OutputRoute(paired.receiver) || !co_await selectAirPlay(paired.receiver)) {
        co_return;
    }
    // The hand-over may itself have resumed playback, hence the look at the transport before play
    // is sent.
    if (paired.resumes && !state_.isPlaying() && !state_.send(&Corvane::play)) {
        qCCritical(Log::appLifecycle, "paired and connected, but playback could not be resumed");
    }
}

Task<> OutputControl::restore(PersistedRoute remembered) {
    // A choice already made takes precedence over the remembered one.
    if (state_.routeIntent.is<OutputRoute::Unselected>()) {
        const bool isReceiver = remembered.kind == PersistedRoute::Kind::airPlay;
        co_await (isReceiver ? restoreAirPlay(remembered.identifier) : restoreLocal(remembered.identifier));
    }
}

Task<> OutputControl::restoreLocal(QString uid) {
    const int generation = state_.selectionGeneration;
    const auto device = withUID(co_await scope_.wait(local_.routeManager().refreshDevices()), uid);
    // Refreshing the list takes time, and a choice made meanwhile must not be replaced by the
    // saved device.
    if (generation != state_.selectionGeneration) {
        co_return;
    }
    if (!device) {
        qCInfo(Log::routeLocal, "saved output is not present; leaving the route unselected");
    } else if (!co_await scope_.wait(local_.routeManager().select(*device)) &&
               generation == state_.selectionGeneration) {
        qCCritical(Log::routeLocal, "saved output could not be activated");
    }
}

Task<> OutputControl::restoreAirPlay(QString serviceName) {
    const int generation = state_.selectionGeneration;
    const auto receiver = co_await handover_.discoveredReceiver(serviceName, options_.discoveryTimeout);
    if (generation != state_.selectionGeneration) {
        co_return;
    }
    if (!receiver) {
        // With an idle grace the receiver is not opened yet, so it stays free until playback needs
        // it. A grace of zero means no stand-by, and the receiver is connected at once.
        qCInfo(Log::routeAirPlay, "saved receiver is not on the network; leaving the route unselected");
    } else if (options_.idleGrace > 0s) {
        // Must be set before stand-by is entered, since beginReclaimFromStandby() starts only if
        // the receiver on stand-by is the one intended.
        state_.routeIntent = *receiver;
        enterStandby(*receiver);
        qCInfo(Log::routeAirPlay, "remembered receiver restored on standby; playback will claim it");
        if (state_.isPlaying()) {
            beginReclaimFromStandby();
        }
    } else {
        co_await selectAirPlay(*receiver);
    }
}

// Loss and recovery

void OutputControl::localRouteChanged(const RouteState& route) {
    // The local device may still change state while a receiver is chosen, but that must neither
    // overwrite the receiver's route nor start recovery.
    if (state_.routeIntent.isNetworkOutput()) {
        return;
    }
    state_.set(&PlaybackSnapshot::route, route);
    if (const auto* failed = route.as<RouteState::Failed>()) {
        state_.record(Detail::RouteFailed{failed->route.displayName(), failed->error});
    } else if (const auto* lost = route.as<RouteState::Unavailable>();
               lost && lost->reason != RouteUnavailableReason::noSelection) {
        state_.record(Detail::RouteUnavailable{lost->route.displayName(), lost->reason});
    } else {
        return;
    }
    recovery_.begin(state_.isPlaying());
}

// Sorts the news by what was lost. An output that is not chosen, or a request already overtaken,
// changes nothing; otherwise playback is paused here, and what follows depends on whether a
// request is still awaited and whether music was playing.
void OutputControl::outputLost(const CorvaneEvent::OutputLost& event) {
    qCCritical(Log::routeAirPlay, "output lost: %s", qUtf8Printable(event.reason));
    const auto loss = engineOutput_.lost(event);
    if (loss == EngineOutput::Loss::unchosenOutput) {
        qCInfo(Log::routeAirPlay, "the lost output is not the one chosen; nothing changes");
        return;
    }
    if (loss == EngineOutput::Loss::overtakenRequest) {
        return;
    }
    // Read before the transport is set to paused, as it decides between recovery and stand-by
    // further down.
    const bool wasPlaying = state_.isPlaying() || resumesAfterSwitch_;
    state_.send(&Corvane::pause);
    local_.buffer().setDiscarding(false);
    local_.silenceAheadOfTheEngine();
    state_.set(&PlaybackSnapshot::transport, TransportState::paused);
    // The selection still waiting for this request decides what happens next, so the group and the
    // route are left to it.
    if (loss == EngineOutput::Loss::awaitedRequest) {
        return;
    }
    const OutputRoute route = state_.routeIntent;
    group_.ended();
    publishAbsentMembers();
    if (wasPlaying) {
        // A hand-over that is still draining must not go on to call this receiver ready.
        overtakeSelection();
        reportRouteUnavailable(route, event.cause, true);
    } else {
        qCInfo(Log::routeAirPlay, "the stream ended with nothing playing; standing down");
        enterStandby(route);
    }
}

void OutputControl::memberLost(const CorvaneEvent::MemberLost& event) {
    const auto& formed = handover_.formation();
    // Hosts and member names are matched by position: a host at index 2 belongs to the name at
    // index 2. An unknown host gives -1, and a position past the last name has no member either,
    // so both are ignored.
    const qsizetype member = formed.receiver.memberHosts.indexOf(event.host);
    if (member < 0 || member >= formed.members.size()) {
        qCInfo(Log::routeAirPlay, "the engine plays on without %s, which is no member of this group",
               qUtf8Printable(event.host));
        return;
    }
    const QString& name = formed.members[member];
    // The engine tells of each once; one told of again changes nothing and is not logged again.
    if (group_.lost(name)) {
        qCWarning(Log::routeAirPlay, "%s plays no more with %s: %s", qUtf8Printable(name),
                  qUtf8Printable(formed.receiver.name), qUtf8Printable(event.reason));
        publishAbsentMembers();
    }
}

// Shows the chosen output as unavailable and releases the local device. Depending on the reason,
// recovery then starts or is cancelled, and a receiver that needs pairing also remembers whether
// to resume afterwards.
void OutputControl::reportRouteUnavailable(const OutputRoute& route, RouteUnavailableReason reason,
                                           bool resumeIfRecovered) {
    // The wish to resume travels on in the argument, to recovery or pairing. Left set, the flag
    // could start playback after some later switch.
    resumesAfterSwitch_ = false;
    // The device that played before must not stand in, not even when Spotify plays on.
    local_.buffer().setDiscarding(false);
    local_.releaseDevice();
    state_.set(&PlaybackSnapshot::route, RouteState::Unavailable{route, reason});
    state_.record(Detail::RouteUnavailable{route.displayName(), reason});
    if (reason == RouteUnavailableReason::airPlayPairingRequired) {
        pairing_.setResumesAfterPairing(resumeIfRecovered);
    }
    if (isWorthRetrying(reason)) {
        recovery_.begin(resumeIfRecovered, isProvenByConnecting(reason));
    } else {
        recovery_.cancel();
    }
}

// One attempt at getting the output back, answering whether it succeeded. The output is looked up
// first, and the selection number is compared before selecting, because the selection raises that
// number itself.
Task<bool> OutputControl::attemptRecovery(OutputRoute route) {
    const int generation = state_.selectionGeneration;
    if (const auto* device = route.as<LocalAudioDevice>()) {
        const bool isPresent =
            withUID(co_await scope_.wait(local_.routeManager().refreshDevices()), device->uid).has_value();
        if (!isPresent || generation != state_.selectionGeneration) {
            co_return false;
        }
        co_return co_await selectLocal(*device);
    }
    const auto found =
        co_await handover_.discoveredReceiver(route.as<AirPlayReceiver>()->serviceName, options_.discoveryTimeout);
    if (!found || generation != state_.selectionGeneration) {
        co_return false;
    }
    // Uses the receiver as just discovered, not the one remembered from before the loss.
    co_return co_await selectAirPlay(*found);
}

void OutputControl::receiversChanged(const std::vector<AirPlayReceiver>& receivers) {
    const auto* chosen = state_.routeIntent.as<AirPlayReceiver>();
    if (!chosen) {
        return;
    }
    // Called even if the chosen receiver itself is not listed, since it also updates who is
    // expected, silent or lost.
    const bool canJoin = group_.listed(browser_.listedMembers(*chosen), receivers);
    publishAbsentMembers();
    const RouteState route = state_.snapshot().route;
    if (std::ranges::count(receivers, *chosen) > 0) {
        chosenOutputListed();
        // Forming the group anew is for a receiver that is ready. In that state
        // chosenOutputListed() does nothing, so one listing does not start two selections.
        if (canJoin && route == RouteState(RouteState::Ready{*chosen}) && !isHandingOver_ && !recovery_.isRunning() &&
            !state_.isAsleep) {
            regroup();
        }
    } else if (chosenHost_ && route.isUsable() && route.route() == state_.routeIntent) {
        // A receiver that is renamed withdraws its old name and announces the new one.
        for (const AirPlayReceiver& candidate : receivers) {
            followIfRenamed(*chosen, candidate);
        }
    }
}

// Goes straight to selectAirPlay() with the same receiver, which keeps the expected members. Music
// that is playing is paused for the hand-over and resumed after it.
Task<> OutputControl::regroup() {
    qCInfo(Log::routeAirPlay, "a receiver of the group is back; forming the group anew");
    co_await selectAirPlay(*state_.routeIntent.as<AirPlayReceiver>());
}

Task<> OutputControl::followIfRenamed(AirPlayReceiver chosen, AirPlayReceiver candidate) {
    const auto host = co_await scope_.wait(browser_.resolve(candidate));
    // Things may have changed while the name was being resolved, so the whole case is tested
    // again. When several candidates are being resolved, the first with the right host changes the
    // intent, and the others then fail the comparison with the old receiver.
    if (!host || *host != chosenHost_ || state_.routeIntent != OutputRoute(chosen) ||
        !state_.snapshot().route.isUsable()) {
        co_return;
    }
    qCInfo(Log::routeAirPlay, "%s is now called %s", qUtf8Printable(chosen.name), qUtf8Printable(candidate.name));
    state_.routeIntent = candidate;
    // The route is renamed in place, ready or on stand-by, without a new selection, so the stream
    // is not interrupted.
    state_.update([&](PlaybackSnapshot& next) {
        if (next.route.is<RouteState::Ready>()) {
            next.route = RouteState::Ready{candidate};
        } else if (next.route.is<RouteState::Standby>()) {
            next.route = RouteState::Standby{candidate};
        }
    });
    state_.settings.setPreferredRoute(PersistedRoute::from(candidate));
}

void OutputControl::publishAbsentMembers() {
    // An unchanged result is not published again, as this is called after many kinds of news.
    if (AbsentMembers absent = group_.absent(); absent != state_.snapshot().absentMembers) {
        state_.set(&PlaybackSnapshot::absentMembers, std::move(absent));
    }
    const auto* chosen = state_.routeIntent.as<AirPlayReceiver>();
    // Dialling again makes sense only while the chosen receiver is ready and some listed member is
    // silent. A check already pending keeps its time: set at 0 s it is due at 10 s, and a listing
    // at 6 s does not put it off.
    if (!chosen || !group_.hasSilentMembers() || state_.snapshot().route != RouteState(RouteState::Ready{*chosen})) {
        silentMembersCheck_.cancel();
    } else if (!silentMembersCheck_.isPending() && !isDiallingMembers_) {
        silentMembersCheck_ = state_.scheduler.after(silentMemberInterval, [this] { dialSilentMembers(); });
    }
}

// Dials the group's members again and forms the group anew if one that was silent could now join.
// Members still silent lead to the next check through publishAbsentMembers().
Task<> OutputControl::dialSilentMembers() {
    const int generation = state_.selectionGeneration;
    const AirPlayReceiver leader = *state_.routeIntent.as<AirPlayReceiver>();
    isDiallingMembers_ = true;
    // Clears the flag however the coroutine ends, even if it is destroyed during the wait, as
    // otherwise no further check would be set up.
    const auto dialling = qScopeGuard([this] { isDiallingMembers_ = false; });
    const GroupMembers members = co_await scope_.wait(browser_.resolveMembers(leader));
    // Cleared here already, because publishAbsentMembers() below sets up no new check while
    // dialling counts as under way.
    isDiallingMembers_ = false;
    if (generation != state_.selectionGeneration || state_.snapshot().route != RouteState(RouteState::Ready{leader})) {
        co_return;
    }
    const bool canJoin = group_.dialled(members);
    publishAbsentMembers();
    if (canJoin && !isHandingOver_ && !recovery_.isRunning() && !state_.isAsleep) {
        co_await regroup();
    }
}

void OutputControl::chosenOutputListed() {
    const RouteState route = state_.snapshot().route;
    const auto* lost = route.as<RouteState::Unavailable>();
    // A failed route is worth another try whatever the error, an unavailable one only for reasons
    // that can pass. Other states, such as ready or stand-by, need no action.
    const bool awaitsReturn = lost ? isWorthRetrying(lost->reason) : route.is<RouteState::Failed>();
    if (!awaitsReturn || recovery_.isRunning() || isHandingOver_ || state_.isAsleep) {
        return;
    }
    // A receiver is not taken while nothing plays. A local device, or a receiver with playback
    // waiting for it, is tried at once.
    if (state_.routeIntent.isNetworkOutput() && !state_.isPlaying()) {
        qCInfo(Log::routeAirPlay, "the chosen receiver is back; leaving it free until playback");
        enterStandby(state_.routeIntent);
    } else {
        qCInfo(Log::routeLocal, "the selected output is present again; trying it");
        recoverAfresh();
    }
}

void OutputControl::recoverAfresh() {
    // The output has come back or the computer has woken, so attempts used up earlier should not
    // count against this recovery.
    recovery_.resetBudget();
    recovery_.begin(false);
}

// Stand-by

bool OutputControl::shouldCountDownToStandby() const {
    // A grace of zero switches stand-by off. Recovery and a hand-over rule it out because both are
    // still busy with the receiver.
    return options_.idleGrace > 0s && state_.routeIntent.isNetworkOutput() && state_.snapshot().route.isPlayable() &&
           !state_.isPlaying() && !state_.isAsleep && !recovery_.isRunning() && !isHandingOver_;
}

void OutputControl::reconsiderStandby() {
    if (!shouldCountDownToStandby()) {
        // A countdown that is already running is left alone, so repeated calls do not prolong it.
        // Its conditions are tested again when it expires, since they may have changed in between.
        standbyCountdown_.cancel();
    } else if (!standbyCountdown_.isPending()) {
        standbyCountdown_ = state_.scheduler.after(options_.idleGrace, [this] {
            if (shouldCountDownToStandby()) {
                enterStandby(state_.routeIntent);
            }
        });
    }
}

// Asks the engine to let go of the receiver, then records stand-by. Without confirmation from the
// helper it is recorded all the same, after a line in the log.
void OutputControl::enterStandby(OutputRoute route) {
    // During a hand-over it may still be a local device that is ready.
    if (const auto* ready = state_.snapshot().route.as<RouteState::Ready>(); ready && ready->route.isNetworkOutput()) {
        ++state_.reliability.standbys;
        state_.record(Detail::ReleasedIdleReceiver{ready->route.displayName()});
    }
    if (!engineOutput_.selectLocal()) {
        qCCritical(Log::routeAirPlay, "the helper did not confirm standing down from the receiver");
    }
    markStandby(std::move(route));
    qCInfo(Log::routeAirPlay, "standing down from an idle receiver; it is free for others now");
}

// Records stand-by without telling the engine, so it also serves when there is none. Pending work
// is abandoned first, otherwise a hand-over resuming later could still mark the receiver ready.
void OutputControl::markStandby(OutputRoute route) {
    abandonPendingWork();
    group_.ended();
    publishAbsentMembers();
    resumesAfterSwitch_ = false;
    local_.releaseDevice();
    local_.buffer().setDiscarding(false);
    state_.set(&PlaybackSnapshot::route, RouteState::Standby{std::move(route)});
}

std::optional<Task<Finished>> OutputControl::beginReclaimFromStandby() {
    // The state stays at stand-by until a newer choice has been carried out.
    const RouteState route = state_.snapshot().route;
    // A second call during a reclaim starts nothing and waits for the same completion. With
    // neither stand-by nor a reclaim under way, the answer is empty and the caller has nothing to
    // wait for.
    if (!reclaim_ && route == RouteState(RouteState::Standby{state_.routeIntent}) && !isHandingOver_) {
        // Set before the call, because reclaim() compares itself with this member at its end and
        // clears it.
        reclaim_ = std::make_shared<Completion<>>();
        reclaim(*state_.routeIntent.as<AirPlayReceiver>(), reclaim_);
    }
    return reclaim_ ? std::optional(reclaim_->wait()) : std::nullopt;
}

Task<> OutputControl::reclaim(AirPlayReceiver receiver, std::shared_ptr<Completion<>> done) {
    qCInfo(Log::routeAirPlay, "claiming the chosen receiver back for playback");
    const int generation = state_.selectionGeneration;
    const auto found = co_await handover_.discoveredReceiver(receiver.serviceName, options_.discoveryTimeout);
    if (generation == state_.selectionGeneration) {
        // If discovery does not find the receiver in time, the one remembered is tried all the
        // same.
        co_await selectAirPlay(found.value_or(receiver));
    }
    // Another reclaim may have taken this place after this one was abandoned, and its completion
    // must stay. The own completion is finished in either case, so that nobody is left waiting.
    if (reclaim_ == done) {
        reclaim_.reset();
    }
    done->finish();
}

// The engine and the computer

bool OutputControl::holdsReceiver() const {
    // A hand-over counts as well, because the receiver may already be open before its route is
    // shown as ready.
    return state_.routeIntent.isNetworkOutput() && (state_.snapshot().route.isPlayable() || isHandingOver_);
}

void OutputControl::engineExited() {
    pairing_.forget();
    engineOutput_.reset();
    if (holdsReceiver()) {
        // There is no engine left to stand the receiver down, hence markStandby() and not
        // enterStandby().
        markStandby(state_.routeIntent);
    }
}

void OutputControl::prepareForSleep() {
    if (holdsReceiver()) {
        // Entering stand-by abandons pending work on its own; the other branch has to do so
        // itself, so that no recovery or selection goes on into sleep.
        enterStandby(state_.routeIntent);
    } else {
        abandonPendingWork();
        resumesAfterSwitch_ = false;
    }
}

void OutputControl::recoverFromWake() {
    // Without playback a receiver stays free for others. A local device that is still playable
    // needs nothing, while one that is not, or a receiver wanted for playback, is recovered with a
    // new budget.
    if (state_.routeIntent.isNetworkOutput() && !state_.isPlaying()) {
        qCInfo(Log::routeAirPlay, "woke with nothing playing; leaving the receiver free");
        enterStandby(state_.routeIntent);
    } else if (state_.routeIntent.is<LocalAudioDevice>() && state_.snapshot().route.isPlayable()) {
        qCInfo(Log::routeLocal, "woke with the selected output still usable");
    } else {
        recoverAfresh();
    }
}

} // namespace larkmoor
