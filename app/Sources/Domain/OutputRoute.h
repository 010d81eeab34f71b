#pragma once

#include "Domain/OneOf.h"

#include <QStringList>

#include <optional>

namespace larkmoor {

/// How a local device is attached.
enum class AudioTransport {
    builtIn,
    usb,
    bluetooth,
    hdmi,
    displayPort,
    thunderbolt,
    airPlay,
    virtual_,
    aggregate,
    other
};

constexpr bool isThirdPartyVirtual(AudioTransport transport) {
    return transport == AudioTransport::virtual_ || transport == AudioTransport::aggregate;
}

/// One audio output of this computer.
struct LocalAudioDevice {
    QString uid;
    QString name;
    AudioTransport transport = AudioTransport::other;
    int outputChannelCount = 0;

    bool operator==(const LocalAudioDevice&) const = default;
};

/// A receiver on the network, or a group by way of its leader.
struct AirPlayReceiver {
    QString serviceName;
    QString name;
    std::optional<QString> resolvedHost;
    /// The hosts of the group's other members.
    QStringList memberHosts;

    /// The engine plays to at most this many members besides the leader.
    static constexpr qsizetype memberLimit = 8;

    AirPlayReceiver resolved(QString host, QStringList members) const {
        return {serviceName, name, std::move(host), std::move(members)};
    }

    /// A receiver stays the same one when it is resolved or renamed.
    bool operator==(const AirPlayReceiver& other) const { return serviceName == other.serviceName; }
};

struct OutputRouteCases {
    struct Unselected {};
};

/// Where the user wants the audio: nowhere yet (the default), a `LocalAudioDevice` or an `AirPlayReceiver`.
struct OutputRoute : OutputRouteCases,
                     OneOf<OutputRoute, OutputRouteCases::Unselected, LocalAudioDevice, AirPlayReceiver> {
    using OneOf::OneOf;

    std::optional<QString> deviceUID() const;
    bool isNetworkOutput() const { return is<AirPlayReceiver>(); }
    QString displayName() const;
};

} // namespace larkmoor
