#pragma once

#include "Domain/RouteState.h"
#include "Platform/Directions.h"

namespace larkmoor::OutputSection {

/// The sentences that are there, joined by spaces.
QString sentences(std::initializer_list<std::optional<QString>> entries);

/// The assurance that ends every warning.
QString pausedSentence(const Directions& directions);

/// How the attempts to get `route` back stand, if `recovery` is about it.
std::optional<QString> progress(const std::optional<RouteRecovery>& recovery, const OutputRoute& route);

/// What the warning card says about an unavailable route.
QString message(const OutputRoute& route, RouteUnavailableReason reason, const std::optional<RouteRecovery>& recovery,
                const Directions& directions);

/// What it says about a failed one.
QString message(const RouteState::Failed& failed, const std::optional<RouteRecovery>& recovery,
                const Directions& directions);

} // namespace larkmoor::OutputSection
