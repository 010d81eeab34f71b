#pragma once

#include "Domain/OutputRoute.h"

class QJsonObject;
class QJsonValue;

namespace larkmoor {

/// What is remembered of the chosen output between launches.
struct PersistedRoute {
    enum class Kind { localDevice, airPlay };

    Kind kind = Kind::localDevice;
    /// A device's `uid` or a receiver's `serviceName`.
    QString identifier;
    QString lastKnownName;

    static PersistedRoute local(QString uid, QString name) {
        return {Kind::localDevice, std::move(uid), std::move(name)};
    }
    static PersistedRoute airPlay(QString serviceName, QString name) {
        return {Kind::airPlay, std::move(serviceName), std::move(name)};
    }
    /// None when no output is selected.
    static std::optional<PersistedRoute> from(const OutputRoute& route);
    /// None when the value is unreadable.
    static std::optional<PersistedRoute> fromJson(const QJsonValue& json);

    QJsonObject toJson() const;
    /// The name must agree too.
    bool matches(const OutputRoute& route) const { return from(route) == *this; }
    bool operator==(const PersistedRoute&) const = default;
};

} // namespace larkmoor
