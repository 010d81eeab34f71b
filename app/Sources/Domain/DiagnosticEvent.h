/*
 * Models the diagnostics history as a list of events, each with an id, a time and one of several
 * typed details. `DiagnosticEventLog` is filled through `record`, which assigns the id and
 * discards the oldest event once the log is full. Readers get the events in either order and turn
 * each into text with `summary`.
 */
#pragma once

#include "Domain/AirPlayPairing.h"
#include "Domain/RouteState.h"

#include <QDateTime>

#include <vector>

namespace larkmoor {

/// `route` is always the route's display name.
struct DiagnosticDetailCases {
    struct RouteFailed {
        QString route;
        AudioRouteError reason;
        bool operator==(const RouteFailed&) const = default;
    };
    struct RouteRecovered {
        QString route;
        bool operator==(const RouteRecovered&) const = default;
    };
    struct RouteAbandoned {
        QString route;
        bool operator==(const RouteAbandoned&) const = default;
    };
    // Holds a bare reason that `summary` words itself, unlike `RouteFailed`, whose error brings
    // its own description.
    struct RouteUnavailable {
        QString route;
        RouteUnavailableReason reason;
        bool operator==(const RouteUnavailable&) const = default;
    };
    struct EngineFailed {
        CorvaneError error;
        bool operator==(const EngineFailed&) const = default;
    };
    struct Slept {};
    struct ReleasedIdleReceiver {
        QString route;
        bool operator==(const ReleasedIdleReceiver&) const = default;
    };
    struct Paired {
        QString route;
        bool operator==(const Paired&) const = default;
    };
    struct PairingFailed {
        QString route;
        AirPlayPairingFailure reason;
        bool operator==(const PairingFailed&) const = default;
    };
    struct DroppedFromSpotify {};
    struct BackInSpotify {};

    // A new case has to be listed here as well as declared above, and needs its wording in
    // `summary`.
    template <typename Self>
    using Base = OneOf<Self, RouteFailed, RouteRecovered, RouteAbandoned, RouteUnavailable, EngineFailed, Slept,
                       ReleasedIdleReceiver, Paired, PairingFailed, DroppedFromSpotify, BackInSpotify>;
};

/// One line of the history that the diagnostics show.
struct DiagnosticEvent {
    // Inheriting the cases makes them reachable as `Detail::RouteFailed` and so on.
    struct Detail : DiagnosticDetailCases, DiagnosticDetailCases::Base<Detail> {
        using OneOf::OneOf;
    };

    // Identifies the event within its log. It is not a position, since positions shift when old
    // events are dropped.
    int id = 0;
    QDateTime at;
    Detail detail;

    QString summary(const SystemCauses& causes) const;
    bool isProblem() const;
    bool operator==(const DiagnosticEvent&) const = default;
};

/// The most recent events.
class DiagnosticEventLog {
public:
    static constexpr std::size_t capacity = 12;

    // The caller supplies the time, and events are kept in the order of the calls, not sorted by
    // `at`.
    DiagnosticEvent record(DiagnosticEvent::Detail detail, QDateTime at);

    /// Oldest first.
    const std::vector<DiagnosticEvent>& entries() const { return storage_; }
    // Builds a new vector on each call, whereas `entries` refers to storage that the next `record`
    // changes.
    std::vector<DiagnosticEvent> mostRecentFirst() const { return {storage_.rbegin(), storage_.rend()}; }
    std::size_t count() const { return storage_.size(); }
    bool isEmpty() const { return storage_.empty(); }
    bool operator==(const DiagnosticEventLog&) const = default;

private:
    std::vector<DiagnosticEvent> storage_;
    // Never goes back, so the id of a dropped event is not given out again.
    int nextID_ = 0;
};

} // namespace larkmoor
