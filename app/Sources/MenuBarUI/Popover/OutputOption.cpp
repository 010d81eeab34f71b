/*
 * Builds the popover's list of outputs from receivers and local devices, and picks out the one in
 * use. Both kinds pass through one helper that words them and marks a route that is lost or has
 * failed, and an ordered set sorts them by family and name. The current output is looked up in
 * that same list, so the two agree; one that has left the list is described from the route alone.
 */
#include "MenuBarUI/Popover/OutputOption.h"

#include <QCollator>

#include <algorithm>
#include <set>

namespace larkmoor {

namespace {

struct Kind {
    const char* label;
    const char* glyph;
};

// The strings are literals, so they outlive the Kind that carries them. There is no default label,
// which lets a compiler point out a transport without a case.
Kind kindOf(AudioTransport transport) {
    switch (transport) {
    case AudioTransport::builtIn: return {"Built-in audio", "laptop"};
    case AudioTransport::usb: return {"USB audio", "audioInterface"};
    case AudioTransport::bluetooth: return {"Bluetooth", "headphones"};
    case AudioTransport::hdmi: return {"HDMI audio", "television"};
    case AudioTransport::displayPort: return {"Display audio", "display"};
    case AudioTransport::thunderbolt: return {"Thunderbolt audio", "display"};
    case AudioTransport::airPlay: return {"AirPlay device", "speaker"};
    case AudioTransport::virtual_: return {"Virtual device", "audioInterface"};
    case AudioTransport::aggregate: return {"Aggregate device", "audioInterface"};
    case AudioTransport::other: break;
    }
    return {"Audio output", "speaker"};
}

QString subtitleOf(const LocalAudioDevice& device) {
    const QString label = kindOf(device.transport).label;
    // Mono and stereo go unmentioned: 2 channels give "USB audio", 8 give "USB audio · 8 ch".
    return device.outputChannelCount < 3 ? label : label + QString(" · %1 ch").arg(device.outputChannelCount);
}

// Whatever is not a local device is worded as AirPlay, so an unselected route must not come here;
// current() returns before that. An option is unavailable only if the state has lost or failed
// that very route.
OutputOption optionFor(const OutputRoute& route, const RouteState& state) {
    const auto* device = route.as<LocalAudioDevice>();
    return {
        .id = OutputOption::idOf(route),
        .route = route,
        .name = route.displayName(),
        .subtitle = device ? subtitleOf(*device) : "AirPlay 2",
        .family = device ? OutputOption::Family::local : OutputOption::Family::airPlay,
        .isAvailable = !(state.is<RouteState::Unavailable, RouteState::Failed>() && state.route() == route),
    };
}

/// Ignores case, and orders numbers by value.
QCollator nameCollator() {
    // The C locale knows neither.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Puts "Speaker 2" before "Speaker 10".
    collator.setNumericMode(true);
    return collator;
}

} // namespace

std::vector<OutputOption> OutputOption::options(const std::vector<LocalAudioDevice>& devices,
                                                const std::vector<AirPlayReceiver>& receivers,
                                                const RouteState& routeState) {
    // Families compare by their order in the enum, where airPlay comes first; reordering the enum
    // would reorder the list.
    const auto precedes = [collator = nameCollator()](const OutputOption& left, const OutputOption& right) {
        return left.family != right.family ? left.family < right.family : collator(left.name, right.name);
    };
    // Equal names keep the order they came in.
    std::multiset<OutputOption, decltype(precedes)> all(precedes);
    for (const AirPlayReceiver& receiver : receivers) {
        all.insert(optionFor(receiver, routeState));
    }
    for (const LocalAudioDevice& device : devices) {
        all.insert(optionFor(device, routeState));
    }
    return {all.begin(), all.end()};
}

std::optional<OutputOption> OutputOption::current(const RouteState& routeState,
                                                  const std::vector<LocalAudioDevice>& devices,
                                                  const std::vector<AirPlayReceiver>& receivers) {
    const OutputRoute route = routeState.route();
    if (route.is<OutputRoute::Unselected>()) {
        return std::nullopt;
    }
    const auto listed = options(devices, receivers, routeState);
    const auto found = std::ranges::find(listed, route, &OutputOption::route);
    OutputOption option = found != listed.end() ? *found : optionFor(route, routeState);
    // A local device that has left the list gets no such note, while a receiver keeps it: "AirPlay
    // 2 · available to others".
    if (routeState.isStandby() && (found != listed.end() || route.isNetworkOutput())) {
        option.subtitle += " · available to others";
    }
    return option;
}

QString OutputOption::idOf(const OutputRoute& route) {
    // The prefixes keep a device and a receiver apart even if uid and service name are the same
    // text.
    return route.match([](const OutputRoute::Unselected&) { return QString("none"); },
                       [](const LocalAudioDevice& device) { return "local:" + device.uid; },
                       [](const AirPlayReceiver& receiver) { return "airplay:" + receiver.serviceName; });
}

QString OutputOption::glyph() const {
    const auto* device = route.as<LocalAudioDevice>();
    return device ? kindOf(device->transport).glyph : "speaker";
}

} // namespace larkmoor
