/*
 * Reduces a route state to one route; `Idle` has none and yields the unselected default.
 */
#include "Domain/RouteState.h"

namespace larkmoor {

OutputRoute RouteState::route() const {
    return match([](Idle) { return OutputRoute(); }, [](const Switching& state) { return state.to; },
                 [](const auto& state) { return state.route; });
}

} // namespace larkmoor
