/*
 * Plays up to 200 repeatable random sequences of user actions, network changes and engine answers
 * against the coordinator, then checks that its snapshot, the engine and the local sound agree.
 * Commands pile up and are carried out late, one at a time, so answers cross with newer choices.
 * The private fields model what the user chose and what the engine is doing; the final comparison
 * holds the coordinator to that model, after a calm phase has brought everything back and emptied
 * the queue.
 */
#include "CoordinatorFixture.h"

#include <random>

namespace larkmoor {

namespace {

/// A user, Spotify, the network and a lagging engine, all acting in an order drawn from one seed.
class Commotion final : public CoordinatorTest {
public:
    explicit Commotion(unsigned seed) : random_(seed) {}

    // Called directly rather than by the test runner, so SetUp and TearDown do not run around it;
    // the fixture's constructor and destructor must be enough.
    void TestBody() override {
        start();
        // draw(14) gives 0 to 13, so a run has 3 to 16 steps.
        for (auto steps = 3 + draw(14); steps > 0; --steps) {
            act();
            if (draw(3) != 0) {
                settle();
            }
            if (draw(2) != 0) {
                carryOutOneCommand();
            }
        }
        calmDown();
        SCOPED_TRACE(history_.join("; ").toStdString());
        expectAgreement();
    }

private:
    // A plain remainder of mt19937 gives the same order for a seed on every standard library,
    // which the standard distributions do not promise.
    std::size_t draw(std::size_t count) { return random_() % count; }

    void act() {
        // The drawn number is an index into this table, so adding, removing or moving an entry
        // changes what a known seed does.
        const std::pair<const char*, std::function<void()>> actions[] = {
            {"choose desk", [&] { choose(desk); }},
            {"choose television", [&] { choose(television); }},
            {"choose kitchen", [&] { choose(kitchen); }},
            {"choose study", [&] { choose(study); }},
            {"play button", [&] { pressPlay(); }},
            {"type code", [&] { coordinator.submitPairingCode("1234"); }},
            {"Spotify plays", [&] { setPlaying(!isAsleep_); }},
            {"Spotify pauses", [&] { setPlaying(false); }},
            {"stream ends", [&] { endStream(); }},
            {"engine crashes", [&] { crash(); }},
            {"engine works", [&] { catchUp(); }},
            {"sleep or wake", [&] { setAsleep(!isAsleep_); }},
            {"television out", [&] { hardware.plug({desk}); }},
            {"receivers vanish", [&] { browser.list.send({}); }},
            {"resolving fails", [&] { browser.refusal = AudioRouteError::AirPlayUnreachable{}; }},
            {"all is back", [&] { bringEverythingBack(); }},
            {"a second passes", [&] { clock.advance(1100ms); }},
            {"ten seconds pass", [&] { clock.advance(11s); }},
            {"a minute passes", [&] { clock.advance(61s); }},
        };
        const auto& [name, action] = actions[draw(std::size(actions))];
        history_ << name;
        action();
    }

    void choose(const OutputRoute& route) {
        // Nobody chooses while the machine sleeps, so chosen_ stays the last route the coordinator
        // was really given.
        if (!isAsleep_) {
            chosen_ = route;
            coordinator.selectRoute(route);
        }
    }

    void pressPlay() {
        if (!isAsleep_) {
            coordinator.togglePlayPause();
        }
    }

    void setAsleep(bool isAsleep) {
        if (std::exchange(isAsleep_, isAsleep) != isAsleep) {
            system.power.send(isAsleep ? SystemPowerEvent::willSleep : SystemPowerEvent::didWake);
            settle();
        }
    }

    void bringEverythingBack() {
        browser.refusal.reset();
        browser.list.send({kitchen, study});
        hardware.plug({desk, television});
    }

    void calmDown() {
        // Set first, because the returning devices and the waking can bring new holds, and those
        // must no longer be refused.
        isCalm_ = true;
        bringEverythingBack();
        setAsleep(false);
        // Long enough for the slowest recovery.
        for (int second = 0; second < 40; ++second) {
            // Retries that wait 1, 2, 4, 8 and 16 seconds take 31 in all, which fits into these
            // 40.
            catchUp();
            clock.advance(1s);
        }
        catchUp();
    }

    void expectAgreement() {
        const RouteState state = route();
        const bool isOnReceiver = state.isPlayable() && chosen_.isNetworkOutput();
        const auto* lost = state.as<RouteState::Unavailable>();
        EXPECT_EQ(state.route(), chosen_);
        EXPECT_EQ(snapshot().transport == TransportState::playing, isPlaying_);
        EXPECT_EQ(isSounding, isPlaying_ && state.isPlayable() && !isOnReceiver);
        EXPECT_EQ(open_, isOnReceiver ? chosen_ : OutputRoute());
        EXPECT_FALSE(isHolding_);
        EXPECT_EQ(coordinator.diagnostics().isDiscarding, isOnReceiver);
        EXPECT_FALSE(state.isStandby() && isPlaying_);
        // A loss worth retrying must have a recovery to show, even if that is one that has given
        // up.
        EXPECT_FALSE(lost && isWorthRetrying(lost->reason) && !snapshot().recovery);
    }

    // The engine's side

    void setPlaying(bool isPlaying) {
        if (std::exchange(isPlaying_, isPlaying) != isPlaying) {
            engine.events.send(Event::Became{isPlaying ? TransportState::playing : TransportState::paused});
        }
    }

    void closeReceiver() {
        open_ = {};
        isHolding_ = false;
    }

    void openReceiver(const AirPlayReceiver& receiver) {
        closeReceiver();
        // Before the calm one hold in four is refused, half of those for want of pairing: one in
        // eight for either cause.
        if (!isCalm_ && draw(4) == 0) {
            const Reason cause = draw(2) == 0 ? Reason::airPlayUnreachable : Reason::airPlayPairingRequired;
            history_ << "(refused)";
            engine.events.send(Event::OutputLost{receiver.name, cause, "no"});
            return;
        }
        open_ = receiver;
        isHolding_ = true;
        engine.events.send(Event::OutputActive{true, receiver.name});
    }

    void endStream() {
        if (open_.isNetworkOutput()) {
            closeReceiver();
            engine.events.send(Event::OutputLost{std::nullopt, Reason::airPlayUnreachable, "stream_ended"});
            setPlaying(false);
        }
    }

    void crash() {
        report(Event::EngineFailed{CorvaneError::HelperTerminated{9}});
        // What the dead engine had not yet carried out is lost with it, and the fields change
        // without a Became, which it could no longer send.
        engine.commands.clear();
        closeReceiver();
        isPlaying_ = false;
        report(Event::EngineReady{});
    }

    void carryOutOneCommand() {
        if (engine.commands.isEmpty()) {
            return;
        }
        const QString command = engine.commands.takeFirst();
        history_ << '(' + command + ')';
        if (command == "play" || command == "pause") {
            setPlaying(command == "play");
        } else if (command == "select local") {
            closeReceiver();
            engine.events.send(Event::OutputActive{});
        } else if (command.startsWith("hold")) {
            openReceiver(command.endsWith(kitchen.serviceName) ? kitchen : study);
        } else if (command == "release") {
            isHolding_ = false;
        } else if (command.startsWith("pair")) {
            engine.events.send(Event::PairingCodeShown{});
        } else if (command.startsWith("code")) {
            engine.events.send(Event::Paired{});
        }
    }

    void catchUp() {
        // An answer can bring new commands, so the queue is looked at again after each settling
        // and must be empty then.
        for (settle(); !engine.commands.isEmpty(); settle()) {
            carryOutOneCommand();
        }
    }

    std::mt19937 random_;
    QStringList history_;
    OutputRoute chosen_;
    bool isAsleep_ = false;
    bool isCalm_ = false;

    OutputRoute open_;
    bool isHolding_ = false;
    bool isPlaying_ = false;
};

TEST(Interleavings, TheSnapshotTheEngineAndTheSpeakersAgreeOnceThingsCalmDown) {
    for (unsigned seed = 0; seed < 200 && !HasFailure(); ++seed) {
        SCOPED_TRACE(seed);
        // A new object for each seed keeps one run's state out of the next.
        Commotion(seed).TestBody();
    }
}

} // namespace

} // namespace larkmoor
