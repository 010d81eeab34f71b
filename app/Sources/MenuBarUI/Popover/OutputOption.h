#pragma once

#include "Domain/RouteState.h"

#include <vector>

namespace larkmoor {

/// One output as the popover presents it.
struct OutputOption {
    enum class Family { airPlay, local };

    QString id;
    OutputRoute route;
    QString name;
    QString subtitle;
    Family family = Family::local;
    bool isAvailable = true;

    /// Receivers, then devices, each in name order.
    static std::vector<OutputOption> options(const std::vector<LocalAudioDevice>& devices,
                                             const std::vector<AirPlayReceiver>& receivers,
                                             const RouteState& routeState);

    /// The option for the state's route, under its last known name if it has left the lists.
    static std::optional<OutputOption> current(const RouteState& routeState,
                                               const std::vector<LocalAudioDevice>& devices,
                                               const std::vector<AirPlayReceiver>& receivers);

    /// Tells outputs apart in lists and menus.
    static QString idOf(const OutputRoute& route);

    /// A name in the glyph catalogue.
    QString glyph() const;
};

} // namespace larkmoor
