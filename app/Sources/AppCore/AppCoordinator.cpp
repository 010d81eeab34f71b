/*
 * Runs the engine's life cycle and turns its events into the shared snapshot. Starting, stopping,
 * restarting and signing out queue for a turn and then use startNow and stopNow, which expect the
 * turn to be held already. Commands go to the engine through the shared state, and their effect
 * comes back as events to apply(), which updates the snapshot and passes news on to the local
 * audio, volume, pairing and output parts. Startup work that needs a running engine is kept as
 * owed flags, so that it can be done either at the end of a start or when the engine reports
 * itself ready later.
 */
#include "AppCore/AppCoordinator.h"

#include "Diagnostics/Log.h"

namespace larkmoor {

using Outcome = AppCoordinator::Outcome;

// Members are built in the order in which the class declares them, whatever the order here.
// volume_ calls local_.renderer() while it is being built, so local_ must stay declared before it.
AppCoordinator::AppCoordinator(const Services& services, const Options& options)
    : services_(services),
      state_{.scheduler = services.scheduler,
             .settings = services.settings,
             .snapshots = Broadcaster(PlaybackSnapshot::initial())},
      local_(state_, services.deviceProvider, services.openOutput, options.format, options.bufferedSeconds),
      volume_(state_, local_.renderer(), services.volumeKeyMonitor),
      pairing_(state_, services.airPlayBrowser),
      output_(state_, local_, pairing_, services.airPlayBrowser, options.output),
      system_(state_, local_, output_, services.powerObserver, services.networkObserver, options.connectionCheckDelay),
      scope_(services.scheduler) {}

// Lifecycle

Task<std::shared_ptr<void>> AppCoordinator::takeTurn() {
    // The new completion takes its place before any wait, so calls line up one behind the other.
    // While A runs, B waits for A's completion and C for B's, not both for A's.
    const auto previous = std::exchange(lastTurn_, std::make_shared<Completion<>>());
    // Holds no object, but its deleter still runs when the last owner lets go, so the turn ends on
    // early returns as well. The deleter keeps its own reference to the completion, because
    // lastTurn_ may have moved on by then.
    std::shared_ptr<void> turn(nullptr, [mine = lastTurn_](void*) { mine->finish(); });
    if (previous) {
        co_await scope_.wait(previous->wait());
    }
    co_return std::move(turn);
}

Task<Outcome> AppCoordinator::start(bool restoringPreferredRoute) {
    const auto turn = co_await takeTurn();
    co_return co_await startNow(restoringPreferredRoute);
}

Task<> AppCoordinator::stop() {
    const auto turn = co_await takeTurn();
    co_await stopNow();
}

Task<Outcome> AppCoordinator::restart() {
    const auto turn = co_await takeTurn();
    // Uses stopNow and startNow under one turn. Calling stop() or start() here would wait for the
    // turn that this call itself holds, and never finish.
    co_await stopNow();
    co_return co_await startNow(true);
}

Task<Outcome> AppCoordinator::signOut() {
    const auto turn = co_await takeTurn();
    // Has to come before stopNow, which takes the engine out of the state; after that the command
    // would go nowhere.
    state_.send(&Corvane::signOut);
    co_await stopNow();
    if (const auto removed = services_.credentialStore.removeAll(); !removed) {
        // Leaves the engine stopped, and the onboarding setting and the route as they were.
        co_return std::unexpected(removed.error());
    }
    state_.settings.setHasCompletedOnboarding(false);
    state_.update([](PlaybackSnapshot& snapshot) {
        snapshot.route = RouteState::Idle{};
        snapshot.position.reset();
        snapshot.isShuffling = false;
        snapshot.repeatMode = RepeatMode::off;
    });
    // A failed restart is logged but not returned, since the credentials are already gone and the
    // sign-out itself has succeeded.
    if (!co_await startNow(false)) {
        qCCritical(Log::appLifecycle, "could not restart the engine after signing out");
    }
    co_return {};
}

Task<Outcome> AppCoordinator::startNow(bool restoringPreferredRoute) {
    // Starting twice is no error. This also holds after a failed engine start, because the engine
    // stays in the state.
    if (state_.engine) {
        co_return {};
    }
    const auto folder = services_.credentialStore.prepareCredentialDirectory();
    if (!folder) {
        co_return std::unexpected(folder.error());
    }
    auto engine =
        services_.engineFactory(state_.settings.deviceDisplayName(), *folder, state_.settings.verboseDiagnostics());
    if (!engine) {
        if (engine.error().is<StartupError::HelperNotFound>()) {
            setConnection(ConnectionState::Failed{CorvaneError::HelperMissing{}});
        }
        co_return std::unexpected(engine.error());
    }
    state_.engine = std::move(*engine);
    // Both debts are noted before the subscription, because an EngineReady event runs
    // finishStartup too and must find them.
    owesVolumeRestore_ = true;
    owesRouteRestore_ = restoringPreferredRoute;
    setConnection(ConnectionState::Authenticating{});
    // Subscribed before the engine is started, so that its first events are not missed.
    engineEvents_ = state_.engine->events().subscribe([this](const CorvaneEvent& event) { apply(event); });
    output_.start();
    system_.start();
    services_.airPlayBrowser.start();

    // On failure the engine, the subscription and the owed restores all stay. If the engine
    // reports ready later, finishStartup settles them then.
    if (const auto started = co_await scope_.wait(state_.engine->start()); !started) {
        co_return std::unexpected(started.error());
    }
    finishStartup();
    co_return {};
}

// Can run more than once for one start: from startNow, and again for each EngineReady. The feed is
// connected each time, since engineFailed may have disconnected it, while the volume and the route
// are restored once, as the exchanges clear their flags.
void AppCoordinator::finishStartup() {
    local_.connectFeed();
    if (std::exchange(owesVolumeRestore_, false)) {
        volume_.restorePreferred();
    }
    // Not awaited: looking for a receiver takes seconds, which a stop must not have to sit out.
    if (const auto remembered = state_.settings.preferredRoute();
        std::exchange(owesRouteRestore_, false) && remembered) {
        // The condition clears the debt before it looks at `remembered`. The other way round, a
        // start with no remembered route would leave the debt standing for a later relaunch.
        output_.restore(*remembered);
    }
}

Task<> AppCoordinator::stopNow() {
    // Moved out first, so that commands sent during the teardown find no engine, while this
    // pointer keeps it alive until its stop has been waited for. Without an engine the rest still
    // runs, which makes a second stop harmless to the state.
    const std::unique_ptr<Corvane> engine = std::move(state_.engine);
    engineEvents_.reset();
    droppedFromSpotify_ = false;
    signsInWhenAsked_ = false;
    system_.stop();
    volume_.stop();
    local_.disconnectFeed();
    output_.stop();
    services_.airPlayBrowser.stop();
    state_.set(&PlaybackSnapshot::track, std::nullopt);
    if (engine) {
        co_await scope_.wait(engine->stop());
    }
    // Published after the wait, so that the snapshot says signed out once the engine's stop has
    // finished.
    setConnection(ConnectionState::SignedOut{}, TransportState::stopped);
}

Outcome AppCoordinator::signIn() {
    if (!state_.engine) {
        return std::unexpected(StartupError::HelperNotFound{});
    }
    if (state_.snapshot().connection.refusesStoredAccount()) {
        // Not awaited, so success here means that the new sign-in is under way. A failure in it is
        // logged there.
        signInAnew();
        return {};
    }
    const auto sent = state_.engine->signIn();
    return sent ? Outcome() : std::unexpected(sent.error());
}

Task<> AppCoordinator::signInAnew() {
    const auto turn = co_await takeTurn();
    // Must come before signsInWhenAsked_ is set, because stopNow clears that flag.
    co_await stopNow();
    // Kept under another name, so that the engine finds none and asks for a sign-in.
    signsInWhenAsked_ = static_cast<bool>(services_.credentialStore.setAsideCredentials());
    if (!co_await startNow(true)) {
        // Otherwise a SignInRequired from a later relaunch would start a sign-in that nobody is
        // waiting for any more.
        signsInWhenAsked_ = false;
        qCCritical(Log::appLifecycle, "could not restart the engine for a new sign-in");
    }
}

std::optional<QString> AppCoordinator::systemDefaultNameForDisplay() {
    const auto device = local_.routeManager().currentSystemDefaultForDisplayOnly();
    return device ? std::optional(device->name) : std::nullopt;
}

// Transport

Task<> AppCoordinator::togglePlayPause() {
    // Read once, before the wait for the reclaim, so that transport events arriving meanwhile do
    // not turn a play into a pause.
    const bool pauses = state_.isPlaying();
    if (auto reclaim = pauses ? std::nullopt : output_.beginReclaimFromStandby()) {
        co_await scope_.wait(std::move(*reclaim));
        // The reclaim's end does not say how it went, so the route is looked at again. Without a
        // playable one, no play command is sent.
        if (!state_.snapshot().route.isPlayable()) {
            qCCritical(Log::routeAirPlay, "could not claim the receiver back; leaving playback stopped");
            co_return;
        }
    }
    if (!state_.send(pauses ? &Corvane::pause : &Corvane::play)) {
        qCCritical(Log::appLifecycle, "transport command could not be delivered");
    }
}

void AppCoordinator::seek(Duration position) {
    const PlaybackSnapshot& now = state_.snapshot();
    if (!now.connection.isUsable() || !now.route.isUsable() || !now.track || !now.track->duration) {
        return;
    }
    // In a track of 200 s, a wish for 250 s becomes 200 s and one for -5 s becomes 0.
    if (!state_.send(&Corvane::seek, std::min(std::max(position, 0ns), *now.track->duration))) {
        qCCritical(Log::appLifecycle, "seek command could not be delivered");
    }
}

void AppCoordinator::toggleShuffle() {
    // The new value is the opposite of what the snapshot shows, and the snapshot follows when the
    // engine reports ShuffleChanged.
    if (!state_.send(&Corvane::setShuffle, !state_.snapshot().isShuffling)) {
        qCCritical(Log::appLifecycle, "shuffle command could not be delivered");
    }
}

void AppCoordinator::toggleRepeat() {
    if (!state_.send(&Corvane::setRepeat, !isOn(state_.snapshot().repeatMode))) {
        qCCritical(Log::appLifecycle, "repeat command could not be delivered");
    }
}

// Engine events. None of this waits: what a selection waits for is itself an event.

void AppCoordinator::apply(const CorvaneEvent& event) {
    using Event = CorvaneEvent;
    using Connection = ConnectionState;
    event.match(
        [&](Event::EngineReady) {
            setConnection(Connection::Authenticating{});
            finishStartup();
        },
        [&](const Event::EngineFailed& failed) { engineFailed(failed.error); },
        [&](Event::SignInRequired) {
            setConnection(Connection::SignedOut{});
            // The flag is cleared whether or not the command gets through, so one request by the
            // user starts at most one sign-in from here.
            if (std::exchange(signsInWhenAsked_, false) && !state_.send(&Corvane::signIn)) {
                qCCritical(Log::appLifecycle, "could not start the Spotify sign-in");
            }
        },
        [&](Event::Registered registered) {
            // A return is recorded just when an Unregistered came before it. The first
            // registration after a start is not one, since stopNow clears the flag.
            if (std::exchange(droppedFromSpotify_, false)) {
                state_.record(DiagnosticEvent::Detail::BackInSpotify{});
            }
            setConnection(registered.active ? Connection(Connection::Active{}) : Connection::Ready{});
        },
        [&](Event::Unregistered) {
            droppedFromSpotify_ = true;
            state_.record(DiagnosticEvent::Detail::DroppedFromSpotify{});
            setConnection(Connection::Reconnecting{0});
        },
        [&](Event::Reconnecting reconnecting) { setConnection(Connection::Reconnecting{reconnecting.attempt}); },
        [&](Event::Connected) {
            volume_.ignoreNextSpotifyVolume();
            setConnection(Connection::Active{});
        },
        [&](Event::BecameInactive) { setConnection(Connection::Ready{}, TransportState::stopped); },
        [&](Event::Disconnected) { setConnection(Connection::Reconnecting{0}, TransportState::stopped); },
        [&](Event::Became became) {
            // Each of these steps publishes a snapshot of its own. The position goes first, so
            // that whoever sees the pause also sees where it happened. An event without a position
            // leaves the last one standing.
            if (became.position) {
                state_.set(&PlaybackSnapshot::position, became.position);
            }
            if (became.state == TransportState::paused) {
                local_.enginePaused();
            }
            applyTransport(became.state);
        },
        [&](const Event::TrackChanged& changed) {
            // A track that is not continuous is a jump, which is heard at once, as a seek is.
            if (!changed.continuous) {
                changed.resetBeforeDecode ? local_.flushForJump() : local_.renderer().flush();
            }
            local_.forgetDropped();
            // Both fields change in one update, so that no published snapshot pairs the new track
            // with the old position.
            state_.update([&](PlaybackSnapshot& snapshot) {
                snapshot.track = changed.track;
                snapshot.position = 0ns;
            });
        },
        [&](Event::PositionChanged changed) { state_.set(&PlaybackSnapshot::position, changed.position); },
        [&](Event::Seeked seeked) {
            local_.flushForJump();
            state_.set(&PlaybackSnapshot::position, seeked.position);
        },
        [&](Event::VolumeChanged changed) { volume_.followSpotify(changed.volume); },
        [&](Event::ReceiverVolumeChanged changed) { volume_.followReceiver(changed.volume); },
        [&](Event::ShuffleChanged changed) { state_.set(&PlaybackSnapshot::isShuffling, changed.isShuffling); },
        [&](Event::RepeatChanged changed) { state_.set(&PlaybackSnapshot::repeatMode, changed.mode); },
        [&](const Event::AudioFormatAnnounced& announced) {
            local_.adopt(announced.format);
            state_.set(&PlaybackSnapshot::audioFormat, announced.format);
        },
        [&](const Event::OutputActive& active) { output_.outputConfirmed(active); },
        [&](const Event::OutputLost& lost) { output_.outputLost(lost); },
        [&](const Event::MemberLost& lost) { output_.memberLost(lost); },
        [&](const Event::PairingCodeShown&) { pairing_.codeShown(); },
        [&](const Event::Paired&) {
            if (const auto paired = pairing_.paired()) {
                output_.connectAfterPairing(*paired);
            }
        },
        [&](const Event::PairingFailed& failed) { pairing_.failed(failed.cause, failed.reason); });
    // Runs after the handler of whichever event came, so it sees the snapshot as that event left
    // it.
    output_.reconsiderStandby();
}

// Publishes the transport before acting on it. Playing falls through to priming, so either one
// begins to reclaim a receiver in stand-by. The reclaim is not waited for here, unlike in
// togglePlayPause, because events have to keep flowing while it runs.
void AppCoordinator::applyTransport(TransportState transport) {
    state_.set(&PlaybackSnapshot::transport, transport);
    switch (transport) {
    case TransportState::paused: local_.renderer().pause(); break;
    case TransportState::stopped: local_.silence(); break;
    case TransportState::playing: local_.play(); [[fallthrough]];
    case TransportState::priming: output_.beginReclaimFromStandby(); break;
    }
}

// Other errors are published and recorded, but leave the transport and the feed alone.
// state_.engine stays set in either case, so the coordinator still counts as started and
// EngineReady can bring it back to work.
void AppCoordinator::engineFailed(const CorvaneError& error) {
    setConnection(ConnectionState::Failed{error});
    state_.record(DiagnosticEvent::Detail::EngineFailed{error});
    // Either way the engine is gone, or going.
    if (error.is<CorvaneError::HelperTerminated, CorvaneError::ControlChannelUnavailable>()) {
        // A reader that is blocked on a full ring would never notice that its engine has gone.
        local_.disconnectFeed();
        applyTransport(TransportState::stopped);
        output_.engineExited();
    }
}

// Without a transport the snapshot keeps the one it has.
void AppCoordinator::setConnection(ConnectionState connection, std::optional<TransportState> transport) {
    state_.setConnection(connection, transport);
}

} // namespace larkmoor
