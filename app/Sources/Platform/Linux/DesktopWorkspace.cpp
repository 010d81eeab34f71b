#include "Platform/Linux/DesktopWorkspace.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <array>
#include <memory>

namespace larkmoor {
namespace {

using Application = std::unique_ptr<GAppInfo, decltype([](GAppInfo* info) { g_object_unref(info); })>;

bool launch(const Application& application) {
    return application && g_app_info_launch(application.get(), nullptr, nullptr, nullptr) != 0;
}

} // namespace

std::expected<void, Workspace::LaunchError> DesktopWorkspace::openSpotify() {
    const Application spotify(g_app_info_get_default_for_uri_scheme("spotify"));
    if (!launch(spotify)) {
        return std::unexpected(spotify ? LaunchError::notLaunched : LaunchError::notInstalled);
    }
    return {};
}

bool DesktopWorkspace::openLocalNetworkSettings() {
    // Here it is the firewall that keeps an application off the network.
    constexpr std::array entries{"firewall-config.desktop", "gufw.desktop", "kcm_firewall.desktop",
                                 "gnome-network-panel.desktop", "nm-connection-editor.desktop"};
    return std::ranges::any_of(
        entries, [](const char* entry) { return launch(Application(G_APP_INFO(g_desktop_app_info_new(entry)))); });
}

} // namespace larkmoor
