// Before Qt, whose keyword macros clash with the names in these headers.
#include <gio/gdesktopappinfo.h>

#include "Platform/Linux/DesktopWorkspace.h"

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

bool DesktopWorkspace::open(const QUrl& address) {
    // Unlike a program started through QProcess, one started here holds none of our descriptors: the sound
    // server's client leaves its own open across exec.
    return g_app_info_launch_default_for_uri(address.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr,
                                             nullptr) != 0;
}

} // namespace larkmoor
