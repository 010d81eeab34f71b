/*
 * Tests how AirPlayBrowser lists receivers, resolves them to hosts and reports failures, without a
 * network or real waiting. ScriptedDiscovery keeps the handlers that the browser passes in, and a
 * test calls them to play announcements and probe results. DrivenClock moves only when told to,
 * which makes the time limits exact. A handler vanishes when the browser drops its activity, so
 * its absence shows that the work was ended.
 */
#include "Routing/AirPlayBrowser.h"
#include "Support/DrivenClock.h"
#include "Support/LogCapture.h"
#include "Support/Waiting.h"

namespace larkmoor {
namespace {

using Kind = ResolveOutcome::Kind;

/// Has a handler for as long as the browser keeps the activity.
struct ScriptedDiscovery final : ServiceDiscovery {
    struct Work final : Activity {
        explicit Work(std::function<void()> onEnd) : end(std::move(onEnd)) {}
        // Ending is tied to destruction: releasing the activity is what clears the handler in the
        // discovery.
        ~Work() override { end(); }
        std::function<void()> end;
    };

    std::unique_ptr<Activity> browse(const QString&, ResultsHandler handler) override {
        announce = std::move(handler);
        // There is one slot for browsing, so the end of an activity clears announce whichever call
        // filled it.
        return std::make_unique<Work>([this] { announce = nullptr; });
    }
    std::unique_ptr<Activity> probe(const QString&, const QString& name, std::uint16_t port,
                                    OutcomeHandler handler) override {
        // Where the engine dials, whatever the service announces.
        EXPECT_EQ(port, 7000);
        // Probes are kept by service name; a second one for the same name would replace the first
        // handler.
        probes[name] = std::move(handler);
        return std::make_unique<Work>([this, name] { probes.remove(name); });
    }

    ResultsHandler announce;
    QMap<QString, OutcomeHandler> probes;
};

Advertisement leader(const QString& name, const QString& group) {
    return {name, {{"igl", "1"}, {"gid", group}}};
}

Advertisement member(const QString& name, const QString& group) {
    return {name, {{"igl", "0"}, {"gid", group}}};
}

class AirPlayBrowserTest : public testing::Test {
protected:
    void SetUp() override { browser.start(); }

    QStringList listed() {
        QStringList names;
        // Subscribes afresh on each call and takes the latest list. This needs receivers() to
        // deliver the current list to a new subscriber, as back() requires at least one.
        const auto lists = Recorder(browser.receivers()).take();
        for (const AirPlayReceiver& receiver : lists.back()) {
            names.append(receiver.name);
        }
        return names;
    }

    const AirPlayReceiver cinema{.serviceName = "Cinema", .name = "Cinema"};
    std::unique_ptr<ScriptedDiscovery> owned = std::make_unique<ScriptedDiscovery>();
    // Bound before the browser takes ownership below. Moving the unique_ptr leaves the object
    // where it is, so the reference stays valid as long as the browser keeps it.
    ScriptedDiscovery& network = *owned;
    DrivenClock clock;
    AirPlayBrowser browser{std::move(owned), clock};
};

TEST_F(AirPlayBrowserTest, HidesOnlyMembersOfAVisibleLeaderAndSortsNaturally) {
    // "Left" is hidden because "Room 10" leads group a. "orphan" has no leader in group b, and the
    // empty group of "room 9" does not claim "Room 011". Sorting ignores case and compares numbers
    // by value: 9, 10, 011.
    network.announce({member("Left", "a"), leader("Room 10", "a"), member("orphan", "b"), leader("room 9", ""),
                      member("Room 011", ""), Advertisement{.name = "Attic"}});
    EXPECT_EQ(listed(), QStringList({"Attic", "orphan", "room 9", "Room 10", "Room 011"}));
}

TEST_F(AirPlayBrowserTest, StoppingForgetsEverythingAndSilencesTheWarning) {
    const LogCapture log;
    const auto warnings = [&] { return log.lines().filter("no Bonjour results").size(); };
    // Stopped before the five seconds are over, the browser must not warn; the wait starts anew
    // with start().
    browser.stop();
    clock.advance(5s);
    EXPECT_EQ(warnings(), 0);
    browser.start();
    clock.advance(5s);
    EXPECT_EQ(warnings(), 1);

    network.announce({leader("Cinema", "a"), member("Left", "a")});
    browser.stop();
    EXPECT_FALSE(network.announce);
    EXPECT_EQ(listed(), QStringList());
    // The receiver was listed a moment ago, but after stop() it fails as unreachable, and its
    // group comes back empty.
    EXPECT_EQ(await(browser.resolve(cinema)).error(), AudioRouteError::AirPlayUnreachable{"Cinema"});
    EXPECT_EQ(await(browser.resolveMembers(cinema)), GroupMembers());
}

TEST(AirPlayBrowser, LogsARefusedReceiverInThePlatformsWords) {
    auto owned = std::make_unique<ScriptedDiscovery>();
    ScriptedDiscovery& network = *owned;
    DrivenClock clock;
    AirPlayBrowser browser{
        std::move(owned),
        clock,
        {.localNetworkDenied = "Open the wall.", .causes = {.receiverRefused = "A wall refuses %1."}}};
    browser.start();
    network.announce({{"Cinema", {}}});
    const LogCapture log;
    auto host = browser.resolve({.serviceName = "Cinema", .name = "Cinema"});
    // resolve() must have started its probe before it returned: otherwise the lookup would insert
    // an empty handler, and calling that throws.
    network.probes["Cinema"]({.kind = Kind::localNetworkDenied});
    EXPECT_EQ(await(std::move(host)).error(), AudioRouteError::LocalNetworkDenied{"Cinema"});
    EXPECT_THAT(log.lines(), testing::Contains("error: A wall refuses Cinema. Open the wall."));
}

TEST_F(AirPlayBrowserTest, AReceiverThatTakesAirPlayOnAnotherPortIsToldApart) {
    network.announce({leader("Cinema", "a"), member("Left", "a")});
    const LogCapture log;
    auto host = browser.resolve(cinema);
    network.probes["Cinema"]({.kind = Kind::otherPort, .announcedPort = 7001});
    EXPECT_EQ(await(std::move(host)).error(), (AudioRouteError::AirPlayOtherPort{"Cinema", 7001}));
    EXPECT_THAT(log.lines(),
                testing::Contains("error: Cinema announces port 7001 and refuses port 7000, the one that is dialled"));

    auto members = browser.resolveMembers(cinema);
    // For a member, the other port is no error of the whole call; the member is merely listed as
    // unanswered.
    network.probes["Left"]({.kind = Kind::otherPort, .announcedPort = 7001});
    EXPECT_EQ(await(std::move(members)), GroupMembers({.unanswered = {"Left"}}));
}

TEST_F(AirPlayBrowserTest, MembersShareOneBudgetAndKeepTheirOrder) {
    network.announce({leader("Cinema", "a"), member("D", "a"), member("C", "a"), member("B", "a"), member("A", "a"),
                      member("E", "a")});
    auto hosts = browser.resolveMembers(cinema);
    network.probes["D"]({Kind::resolved, "10.0.0.4"});
    network.probes["E"]({.kind = Kind::localNetworkDenied});
    // One millisecond short of the five seconds. B still counts, but A and C are open, so the
    // result has to wait.
    clock.advance(4'999ms);
    network.probes["B"]({Kind::resolved, "10.0.0.2"});
    EXPECT_FALSE(hosts.isReady());

    clock.advance(1ms);
    // Names come out sorted, although D was announced and answered before B, and each host stands
    // at the index of its name. E, which was denied, is unanswered just like A and C, which ran
    // out of time.
    EXPECT_EQ(await(std::move(hosts)),
              GroupMembers({.names = {"B", "D"}, .hosts = {"10.0.0.2", "10.0.0.4"}, .unanswered = {"A", "C", "E"}}));
    EXPECT_TRUE(network.probes.isEmpty());
}

} // namespace
} // namespace larkmoor
