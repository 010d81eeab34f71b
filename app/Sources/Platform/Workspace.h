#pragma once

#include <QUrl>

#include <expected>

namespace larkmoor {

/// Opens other applications, without waiting for them.
class Workspace {
public:
    enum class LaunchError { notInstalled, notLaunched };

    virtual ~Workspace() = default;

    virtual std::expected<void, LaunchError> openSpotify() = 0;
    /// Where the user lets an application onto the local network. False when there is no such place.
    [[nodiscard]] virtual bool openLocalNetworkSettings() = 0;
    /// Hands a web or mail address to the application that the user has for it. False when none takes it.
    virtual bool open(const QUrl& address) = 0;
};

} // namespace larkmoor
