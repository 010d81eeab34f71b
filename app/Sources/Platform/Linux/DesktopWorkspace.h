#pragma once

#include "Platform/Workspace.h"

namespace larkmoor {

/// Launches desktop entries. Spotify is whichever application handles "spotify:" addresses.
class DesktopWorkspace final : public Workspace {
public:
    std::expected<void, LaunchError> openSpotify() override;
    bool openLocalNetworkSettings() override;
    bool open(const QUrl& address) override;
};

} // namespace larkmoor
