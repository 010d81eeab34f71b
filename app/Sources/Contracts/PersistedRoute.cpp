/*
 * Converts between an output route, its remembered form and JSON, where the kind decides which key
 * holds the identifier.
 */
#include "Contracts/PersistedRoute.h"

#include <QJsonObject>

namespace larkmoor {

std::optional<PersistedRoute> PersistedRoute::from(const OutputRoute& route) {
    if (const auto* device = route.as<LocalAudioDevice>()) {
        return local(device->uid, device->name);
    }
    if (const auto* receiver = route.as<AirPlayReceiver>()) {
        return airPlay(receiver->serviceName, receiver->name);
    }
    return std::nullopt;
}

std::optional<PersistedRoute> PersistedRoute::fromJson(const QJsonValue& json) {
    const QJsonValue kind = json[u"kind"];
    // An entry without a kind is read as a local device. A value that is no object also gets this
    // far, but fails below for want of an identifier.
    const bool isLocal = kind.isUndefined() || kind.isNull() || kind == "localDevice";
    const QJsonValue identifier = json[isLocal ? u"deviceUID" : u"serviceName"];
    const QJsonValue name = json[u"lastKnownName"];
    // An unknown kind was looked up as a receiver above, so it has to be refused here.
    if (!(isLocal || kind == "airPlay") || !identifier.isString() || !name.isString()) {
        return std::nullopt;
    }
    return PersistedRoute{isLocal ? Kind::localDevice : Kind::airPlay, identifier.toString(), name.toString()};
}

QJsonObject PersistedRoute::toJson() const {
    const bool isLocal = kind == Kind::localDevice;
    // Must use the same keys and kind names as `fromJson`.
    return {{"kind", isLocal ? "localDevice" : "airPlay"},
            {isLocal ? "deviceUID" : "serviceName", identifier},
            {"lastKnownName", lastKnownName}};
}

} // namespace larkmoor
