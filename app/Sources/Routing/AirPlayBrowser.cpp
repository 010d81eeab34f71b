/*
 * Turns DNS-SD advertisements into a sorted list of receivers and finds the address of a chosen
 * one. Each browse result goes through apply(), which replaces the groups and the list, leaving
 * out members that have a leader. resolve() and resolveMembers() start from that state and share
 * resolveHost(), which limits the time of one attempt. stop() empties both, so resolve() then
 * refuses every receiver until a new start() brings results.
 */
#include "Routing/AirPlayBrowser.h"

#include "Async/Completion.h"
#include "Diagnostics/Log.h"
#include "Routing/NameOrder.h"

#include <algorithm>

namespace larkmoor {
namespace {

constexpr char serviceType[] = "_airplay._tcp";
// The warning in start() spells out this limit in its text, so the two change together.
constexpr Duration silenceLimit = 5s;
// Covers a whole probe, with all the addresses it tries in turn, since the probe itself has no
// time limit.
constexpr Duration resolveBudget = 5s;
/// The engine dials receivers here, whatever port they announce.
constexpr std::uint16_t receiverPort = 7000;

} // namespace

AirPlayBrowser::AirPlayBrowser(std::unique_ptr<ServiceDiscovery> discovery, Scheduler& scheduler, Directions directions)
    : discovery_(std::move(discovery)), scheduler_(scheduler), directions_(std::move(directions)), scope_(scheduler) {}

void AirPlayBrowser::start() {
    if (browsing_) {
        return;
    }
    browsing_ = discovery_->browse(serviceType, [this](const auto& results) { apply(results); });
    // This only logs, and browsing goes on. Even an empty result counts as seen, because apply()
    // sets sawResults_ whatever it is given.
    silenceWarning_ = scheduler_.after(silenceLimit, [this] {
        if (!sawResults_) {
            qCCritical(Log::routeAirPlay, "no Bonjour results after 5s. %s", qUtf8Printable(directions_.noReceivers));
        }
    });
}

void AirPlayBrowser::stop() {
    // Ends the calls of apply() first, so that nothing refills the list after it is emptied.
    browsing_.reset();
    silenceWarning_.cancel();
    members_.clear();
    receivers_.send({});
}

// Leaders are gathered in a first pass because a member may come before its leader. If Attic has
// igl 1 and gid A, and Den has igl 0 and gid A, the result is Attic with the list [Den]. A member
// whose leader is not announced is left out, so apply() lists it by itself.
QMap<QString, QStringList> AirPlayBrowser::members(const std::vector<Advertisement>& advertisements) {
    QMap<QString, QString> leaders;
    for (const auto& [name, txt] : advertisements) {
        // A missing key reads as an empty string, so without this test receivers that have no gid
        // could end up in one group.
        if (txt.value("igl") == "1" && !txt.value("gid").isEmpty()) {
            leaders.insert(txt.value("gid"), name);
        }
    }
    QMap<QString, QStringList> groups;
    for (const auto& [name, txt] : advertisements) {
        const auto leader = leaders.constFind(txt.value("gid"));
        if (txt.value("igl") == "0" && leader != leaders.cend() && *leader != name) {
            groups[*leader].append(name);
        }
    }
    // Makes the order independent of the order of the announcements.
    for (QStringList& group : groups) {
        group.sort();
    }
    return groups;
}

void AirPlayBrowser::apply(const std::vector<Advertisement>& advertisements) {
    qCInfo(Log::routeAirPlay, "browse results changed: %zu", advertisements.size());
    sawResults_ = true;
    members_ = members(advertisements);

    std::vector<AirPlayReceiver> receivers;
    for (const auto& [name, txt] : advertisements) {
        if (std::ranges::none_of(members_, [&](const QStringList& group) { return group.contains(name); })) {
            receivers.push_back({.serviceName = name, .name = name});
        }
    }
    receivers_.send(NameOrder::sorted(receivers, NameOrder::natural));
    qCInfo(Log::routeAirPlay, "%zu AirPlay receiver(s) visible", receivers_.current().size());
}

Task<std::expected<QString, AudioRouteError>> AirPlayBrowser::resolve(AirPlayReceiver receiver) {
    using Failure = std::unexpected<AudioRouteError>;
    // A receiver that has gone or has since joined a group is refused here without dialling.
    if (std::ranges::find(receivers_.current(), receiver) == receivers_.current().end()) {
        co_return Failure(AudioRouteError::AirPlayUnreachable{receiver.name});
    }
    const ResolveOutcome outcome = co_await resolveHost(receiver.serviceName);
    if (outcome.kind == ResolveOutcome::Kind::localNetworkDenied) {
        const AudioRouteError denied = AudioRouteError::LocalNetworkDenied{receiver.name};
        qCCritical(Log::routeAirPlay, "%s %s", qUtf8Printable(denied.description(directions_.causes)),
                   qUtf8Printable(directions_.localNetworkDenied));
        co_return Failure(denied);
    }
    if (outcome.kind == ResolveOutcome::Kind::otherPort) {
        qCCritical(Log::routeAirPlay, "%s announces port %u and refuses port %u, the one that is dialled",
                   qUtf8Printable(receiver.name), outcome.announcedPort, receiverPort);
        co_return Failure(AudioRouteError::AirPlayOtherPort{receiver.name, outcome.announcedPort});
    }
    if (outcome.kind == ResolveOutcome::Kind::unreachable) {
        qCCritical(Log::routeAirPlay, "could not resolve %s", qUtf8Printable(receiver.name));
        co_return Failure(AudioRouteError::AirPlayUnreachable{receiver.name});
    }
    co_return QString(outcome.host);
}

Task<GroupMembers> AirPlayBrowser::resolveMembers(AirPlayReceiver leader) {
    // A copy, since apply() may replace members_ while this coroutine waits.
    const QStringList names = members_.value(leader.serviceName);
    if (names.isEmpty()) {
        co_return GroupMembers();
    }
    // All start now, so the group takes as long as its slowest member.
    std::vector<Task<ResolveOutcome>> probes;
    probes.reserve(names.size());
    for (const QString& name : names) {
        probes.push_back(resolveHost(name));
    }
    GroupMembers group;
    for (qsizetype member = 0; member < names.size(); ++member) {
        // Awaited in the order of the names, not of finishing, so names and hosts stay in step. If
        // the second of three members fails, names and hosts hold the first and third, and
        // unanswered holds the second.
        const ResolveOutcome outcome = co_await scope_.wait(std::move(probes[member]));
        if (outcome.kind == ResolveOutcome::Kind::resolved) {
            group.names.append(names[member]);
            group.hosts.append(outcome.host);
        } else {
            qCCritical(Log::routeAirPlay, "could not resolve %s, which plays for %s", qUtf8Printable(names[member]),
                       qUtf8Printable(leader.name));
            group.unanswered.append(names[member]);
        }
    }
    qCInfo(Log::routeAirPlay, "%s leads %lld receiver(s); %lld resolved", qUtf8Printable(leader.name), names.size(),
           group.hosts.size());
    co_return group;
}

// Takes the name by value: the coroutine keeps its own copy, where a reference could dangle during
// the wait.
Task<ResolveOutcome> AirPlayBrowser::resolveHost(QString serviceName) {
    // Declared before the probe, whose handler refers to it. The probe is destroyed first, which
    // ends its calls, on a timeout as well.
    Completion<ResolveOutcome> settled;
    const auto probe = discovery_->probe(serviceType, serviceName, receiverPort,
                                         [&settled](const auto& outcome) { settled.finish(outcome); });
    const std::optional<ResolveOutcome> outcome = co_await scope_.wait(settled.wait(), resolveBudget);
    if (!outcome) {
        qCCritical(Log::routeAirPlay, "resolve budget spent; ending the attempt");
    }
    // A default outcome is `unreachable`, so callers treat a spent budget like a receiver that
    // does not answer.
    co_return outcome.value_or(ResolveOutcome());
}

} // namespace larkmoor
