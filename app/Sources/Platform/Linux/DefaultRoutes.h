#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace larkmoor {

/// A way out to the internet.
struct DefaultRoute {
    QString interface;
    /// Empty on a point-to-point link.
    QString gateway;
};

/// The default routes of every table, IPv4 and IPv6, whose link is up. None when the kernel does not tell.
std::optional<std::vector<DefaultRoute>> readDefaultRoutes();

} // namespace larkmoor
