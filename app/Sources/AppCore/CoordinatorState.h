#pragma once

#include "Async/Broadcaster.h"
#include "Async/Scheduler.h"
#include "Contracts/Corvane.h"
#include "Contracts/SettingsStore.h"
#include "Domain/DiagnosticEvent.h"
#include "Domain/PlaybackSnapshot.h"

namespace larkmoor {

/// What the parts of the coordinator share.
struct CoordinatorState {
    Scheduler& scheduler;
    SettingsStore& settings;

    Broadcaster<PlaybackSnapshot> snapshots;
    DiagnosticEventLog events;
    RouteReliability reliability;
    /// Present between start and stop.
    std::unique_ptr<Corvane> engine;
    /// The output last chosen, which a loss does not change. Where it stands is the snapshot's `route`.
    OutputRoute routeIntent;
    /// Raised by whatever overtakes a selection, a restore or a reclaim; they compare it after each wait.
    int selectionGeneration = 0;
    bool isAsleep = false;
    /// A usable connection that the snapshot does not show while the network is gone, since the engine would learn
    /// of the loss only at its next keep-alive.
    std::optional<ConnectionState> connectionWithoutNetwork;

    const PlaybackSnapshot& snapshot() const { return snapshots.current(); }
    bool isPlaying() const { return snapshot().transport == TransportState::playing; }

    /// Publishes the snapshot with one field changed.
    template <typename Field>
    void set(Field PlaybackSnapshot::* field, std::type_identity_t<Field> value) {
        update([&](PlaybackSnapshot& next) { next.*field = std::move(value); });
    }

    void update(const std::function<void(PlaybackSnapshot&)>& change) {
        PlaybackSnapshot next = snapshot();
        change(next);
        snapshots.send(std::move(next));
    }

    /// News of the connection, which also replaces one that is held back.
    void setConnection(ConnectionState connection, std::optional<TransportState> transport = std::nullopt) {
        connectionWithoutNetwork.reset();
        update([&](PlaybackSnapshot& next) {
            next.connection = connection;
            next.transport = transport.value_or(next.transport);
        });
    }

    void record(DiagnosticEvent::Detail detail) { events.record(std::move(detail), scheduler.wallTime()); }

    /// Gives the engine a command, if there is an engine. False when it could not be delivered.
    template <typename Command, typename... Arguments>
    bool send(Command command, const Arguments&... arguments) {
        return !engine || (*engine.*command)(arguments...).has_value();
    }
};

} // namespace larkmoor
