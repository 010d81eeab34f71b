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

/// Names in a list: "A", "A and B", "A, B and C".
QString listed(const QStringList& names);

/// What the warning card says about an unavailable route. When the route leads a group and can be seen, the members
/// `missing` are the ones that could not be reached, or any of them, while none is known to be missing.
QString message(const OutputRoute& route, RouteUnavailableReason reason, const std::optional<RouteRecovery>& recovery,
                const Directions& directions, const AbsentMembers& group = {});

/// What the output card adds about the members of its group that do not play; empty when all do.
QString absence(const OutputRoute& route, const AbsentMembers& absent);

/// What it says about a failed one.
QString message(const RouteState::Failed& failed, const std::optional<RouteRecovery>& recovery,
                const Directions& directions);

} // namespace larkmoor::OutputSection
