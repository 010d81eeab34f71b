#pragma once

#include "Platform/Workspace.h"

namespace larkmoor {

/// Launches desktop entries. Spotify is whichever application handles "spotify:" addresses.
class DesktopWorkspace final : public Workspace {
public:
    std::expected<void, LaunchError> openSpotify() override;
    bool openLocalNetworkSettings() override;
};

} // namespace larkmoor
