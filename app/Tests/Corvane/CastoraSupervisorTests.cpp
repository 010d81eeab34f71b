/*
 * Runs the supervisor against real child processes: the engine is a shell script, and the test
 * answers in its place on the control socket. Launch limits, backoff and the wait before a kill
 * hang on a driven clock, so they are tested to the millisecond, whereas process exits, sockets
 * and log lines take real time and are waited for. In most tests a launch goes through start(), an
 * accepted connection and a greeting, after which commands flow out and events flow in. Launched
 * and living engines are counted to show that none is doubled or left behind.
 */
#include "Corvane/EngineLog.h"
#include "SupervisorFixture.h"
#include "Support/Json.h"
#include "Support/ScriptedPeer.h"

namespace larkmoor {

namespace {

using testing::ElementsAre;

// The greeting without which start() does not succeed.
const QByteArray ready = ScriptedPeer::message(R"({"v": 1, "type": "engine.ready"})");

/// The engine is a shell script, and the test speaks for it on the control socket.
struct CastoraSupervisorTest : SupervisorFixture {
    std::optional<ScriptedPeer> peer;

    // With exec, sleep takes over the shell's process, so a signal sent to the engine ends it
    // directly and leaves no child behind.
    void superviseScript(const QByteArray& body = "exec sleep 100") {
        QFile script(folder.filePath("corvane"));
        ASSERT_TRUE(script.open(QFile::WriteOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The file is closed when this function returns. That is before a test calls start(), so
        // the script is complete and no longer open for writing when it is run.
        script.write("#!/bin/sh\n" + body + '\n');
        supervise(script.fileName());
    }

    /// Returns once the engine has greeted.
    void run(const QByteArray& body = "exec sleep 100") {
        superviseScript(body);
        // The socket has to exist before the launch, as the supervisor connects to it.
        peer.emplace(options.location.controlSocketPath);
        // Not awaited yet: start() finishes only after the greeting, which this same thread has to
        // send first.
        auto started = supervisor->start();
        peer->accept();
        peer->write(ready);
        ASSERT_TRUE(await(std::move(started)));
        // Takes the greeting's event out of the list, so that a test sees only what comes after
        // it.
        EXPECT_THAT(events->take(), ElementsAre(CorvaneEvent(CorvaneEvent::EngineReady{})));
    }

    bool engineSays(const QString& line) {
        // The engine's words come through a pipe some time after they are written, and are logged
        // with this prefix.
        return waitUntil([&] { return log.contains("debug: helper: " + line); });
    }
};

TEST_F(CastoraSupervisorTest, PassesItsOptionsAndOutlastsAFloodOnStandardOutput) {
    options.cacheDirectory = "/my cache";
    options.deviceName = "Den; $HOME";
    options.verboseLogging = true;
    // An unread pipe would fill up long before a million bytes and block the script, so the line
    // on standard error appears only if standard output is being emptied. With IFS set to a bar,
    // "$*" joins the arguments with bars, which makes their borders visible: the space, the
    // semicolon and $HOME must arrive as they are, each within one argument.
    run(R"(head -c 1000000 /dev/zero; IFS='|'; echo "$CORVANE_LOG|$*" >&2; exec sleep 100)");
    EXPECT_TRUE(engineSays(QString("debug|serve|--control-socket|%1/c.sock|--exit-with-parent|--parent-pid|%2|"
                                   "--audio-socket|%1/a.sock|--cache-dir|/my cache|--device-name|Den; $HOME")
                               .arg(options.location.runDirectory)
                               .arg(QCoreApplication::applicationPid())));
    // Starting a running engine succeeds without launching another.
    EXPECT_TRUE(await(supervisor->start()));
    EXPECT_EQ(launchedEngines().size(), 1);
}

TEST_F(CastoraSupervisorTest, WritesEachCommandAsTheEngineReadsIt) {
    run();
    Corvane& engine = *supervisor;
    const AirPlayReceiver unresolved{.serviceName = "service", .name = "Den"};
    // A receiver without a host is turned down before anything is written: the first message read
    // below is "play" with id 1.
    EXPECT_EQ(engine.selectOutput(unresolved, true), unavailable);
    EXPECT_EQ(engine.beginPairing(unresolved), unavailable);
    // The engine's own volume is limited to 1 and told as an event; it sends no command either.
    EXPECT_TRUE(engine.setVolume(1.7F));
    EXPECT_THAT(events->take(), ElementsAre(CorvaneEvent(CorvaneEvent::VolumeChanged{1})));

    // The rows are evaluated from top to bottom, so all commands are sent before the first is
    // read, and their ids follow the rows. Positions go out in milliseconds, with 2.5 ms rounded
    // to 3, negative ones raised to 0 and huge ones held at the largest unsigned 32-bit value. NaN
    // as a volume becomes 0. The hold flag is left out for a local output, and members are named
    // only where there are some, in the given order.
    const std::tuple<Corvane::Outcome, QString, const char*> table[] = {
        {engine.play(), "play", nullptr},
        {engine.pause(), "pause", nullptr},
        {engine.next(), "next", nullptr},
        {engine.previous(), "previous", nullptr},
        {engine.seek(2500us), "seek", R"({"position_ms": 3})"},
        {engine.seek(-1s), "seek", R"({"position_ms": 0})"},
        {engine.seek(Duration::max()), "seek", R"({"position_ms": 4294967295})"},
        {engine.setShuffle(true), "set_shuffle", R"({"enabled": true})"},
        {engine.setRepeat(false), "set_repeat", R"({"enabled": false})"},
        {engine.setReceiverVolume(0.25F), "set_volume", R"({"volume": 0.25})"},
        {engine.setReceiverVolume(NAN), "set_volume", R"({"volume": 0})"},
        {engine.selectOutput(LocalAudioDevice{}, true), "select_output", R"({"kind": "local"})"},
        {engine.selectOutput(unresolved.resolved("h", {}), false), "select_output",
         R"({"kind": "airplay", "host": "h", "name": "Den", "hold": false})"},
        {engine.selectOutput(unresolved.resolved("h", {"b", "a"}), true), "select_output",
         R"({"kind": "airplay", "host": "h", "name": "Den", "hold": true, "members": ["b", "a"]})"},
        {engine.releaseOutput(), "release_output", nullptr},
        {engine.beginPairing(unresolved.resolved("h", {})), "pair_output", R"({"host": "h", "name": "Den"})"},
        {engine.submitPairingCode(*PairingCode::parse(u"09182736")), "submit_pairing_code", R"({"code": "09182736"})"},
        {engine.cancelPairing(), "cancel_pairing", nullptr},
        {engine.signIn(), "sign_in", nullptr},
        {engine.signOut(), "sign_out", nullptr},
        {engine.checkConnection(), "check_connection", nullptr},
    };
    for (int id = 0; const auto& [outcome, type, payload] : table) {
        QJsonObject expected{{"v", 1}, {"type", "command." + type}, {"id", ++id}};
        // A command without arguments has no payload key at all, not an empty object.
        if (payload) {
            expected["payload"] = json(payload);
        }
        ASSERT_TRUE(outcome);
        EXPECT_EQ(json(peer->receiveMessage()), QJsonValue(expected));
    }
    // The pairing code is a secret and must not reach the log, although the command carrying it
    // was sent.
    EXPECT_THAT(log.lines().filter("09182736"), ElementsAre());
}

TEST_F(CastoraSupervisorTest, ForwardsEventsAndARefusedLoginButNoReplies) {
    run();
    // Each row continues the message after its type key, so it can add an id or a payload. An
    // error with an id answers a command and brings no event, while the same error without one
    // does. An unavailable track and a required login are not forwarded either.
    const std::pair<QByteArray, std::vector<CorvaneEvent>> table[] = {
        {R"("engine.ready")", {CorvaneEvent::EngineReady{}}},
        {R"("engine.ack", "id": 1)", {}},
        {R"("engine.error", "payload": {"code": "premium_required"})", {failure(CorvaneError::PremiumRequired{})}},
        {R"("engine.error", "payload": {"code": "authentication_failed"})",
         {failure(CorvaneError::AuthenticationFailed{})}},
        {R"("engine.error", "payload": {"code": "authentication_failed"}, "id": 2)", {}},
        {R"("engine.error", "payload": {"code": "track_unavailable"})", {}},
        {R"("spotify.auth_required")", {}},
        {R"("spotify.connected")", {CorvaneEvent::Connected{}}},
        {R"("player.seeked", "payload": {"position_ms": 5})", {CorvaneEvent::Seeked{5ms}}},
        {R"("output.changed", "payload": {"kind": "airplay", "name": "Den"})",
         {CorvaneEvent::OutputActive{true, "Den"}}},
        {R"("output.changed", "payload": {"kind": "local"})", {CorvaneEvent::OutputActive{false, {}}}},
        {R"("output.failed", "payload": {"kind": "airplay", "cause": "clock_ports_busy", "reason": "r"})",
         {CorvaneEvent::OutputLost{{}, RouteUnavailableReason::airPlayClockPortsBusy, "r"}}},
        {R"("output.failed", "payload": {"kind": "airplay", "cause": "clock_ports_denied", "reason": "r"})",
         {CorvaneEvent::OutputLost{{}, RouteUnavailableReason::airPlayClockPortsDenied, "r"}}},
        {R"("output.failed", "payload": {"kind": "airplay", "cause": "refused_to_start", "reason": "r"})",
         {CorvaneEvent::OutputLost{{}, RouteUnavailableReason::airPlayRefusedToStart, "r"}}},
    };
    for (const auto& [rest, expected] : table) {
        peer->write(ScriptedPeer::message(R"({"v": 1, "type": )" + rest + '}'));
        EXPECT_EQ(events->take(), expected) << rest.toStdString();
    }

    peer->close();
    EXPECT_TRUE(waitUntil([&] { return log.contains("error: control channel closed unexpectedly"); }));
    // Commands are refused as soon as the channel is gone, even before the engine has been
    // replaced.
    EXPECT_EQ(supervisor->play(), unavailable);
    // Of no use without its channel, the engine is replaced, and its end is told as the lost connection.
    ASSERT_TRUE(events->waitFor(failure(CorvaneError::ControlChannelUnavailable{})));
    // The complete list: the end of the process must not add a second failure to that of the
    // channel.
    EXPECT_THAT(events->take(), ElementsAre(failure(CorvaneError::ControlChannelUnavailable{})));
    EXPECT_EQ(supervisor->runState(), RunState::Restarting{1});
    // The first relaunch comes after half a second.
    clock.advance(500ms);
    EXPECT_EQ(launchedEngines().size(), 2);
}

TEST_F(CastoraSupervisorTest, AMissingProgramFailsOnceAndForGood) {
    supervise(folder.filePath("absent"));
    EXPECT_EQ(await(supervisor->start()), std::unexpected(CorvaneError::HelperMissing{}));
    // A second start() returns without an error but does nothing: the state stays failed, and no
    // second event is sent.
    EXPECT_TRUE(await(supervisor->start()));
    EXPECT_THAT(events->take(), ElementsAre(failure(CorvaneError::HelperMissing{})));
    EXPECT_EQ(supervisor->runState(), RunState::Failed{CorvaneError::HelperMissing{}});
}

TEST_F(CastoraSupervisorTest, AnEngineThatNeverListensIsTerminatedAndRelaunched) {
    superviseScript();
    auto started = supervisor->start();
    // No peer is created, so there is no socket to connect to. One millisecond before the limit of
    // five seconds the launch is still pending.
    clock.advance(4'999ms);
    EXPECT_FALSE(started.isReady());
    EXPECT_EQ(supervisor->play(), unavailable);
    clock.advance(1ms);
    EXPECT_EQ(await(std::move(started)), unavailable);
    // The process is ended by the signal, which shows up as the reason, and the usual backoff
    // leads to a second launch.
    ASSERT_TRUE(events->waitFor(failure(CorvaneError::HelperTerminated{SIGTERM})));
    clock.advance(500ms);
    EXPECT_EQ(launchedEngines().size(), 2);
}

TEST_F(CastoraSupervisorTest, AnEngineThatNeverGreetsIsTerminatedAndRelaunched) {
    superviseScript();
    peer.emplace(options.location.controlSocketPath);
    auto started = supervisor->start();
    // The connection stands but no greeting follows, so the limit of five seconds covers the
    // greeting too.
    peer->accept();
    clock.advance(4'999ms);
    EXPECT_FALSE(started.isReady());
    clock.advance(1ms);
    EXPECT_EQ(await(std::move(started)), unavailable);
    ASSERT_TRUE(events->waitFor(failure(CorvaneError::HelperTerminated{SIGTERM})));
    clock.advance(500ms);
    EXPECT_EQ(launchedEngines().size(), 2);
}

TEST_F(CastoraSupervisorTest, AnEngineOfAnotherProtocolIsEndedAndNotReplaced) {
    run();
    peer->write(ScriptedPeer::message(R"({"v": 2, "type": "engine.ready"})"));
    // The version received comes first, the one supported second.
    const CorvaneError mismatch = CorvaneError::ProtocolVersionUnsupported{2, 1};
    ASSERT_TRUE(events->waitFor(failure(mismatch)));
    EXPECT_TRUE(waitUntil([&] { return livingEngines() == 0; }));
    EXPECT_EQ(supervisor->runState(), RunState::Failed{mismatch});
    // Far longer than any backoff seen here: another launch would meet the same engine again, so
    // none may follow.
    clock.advance(1min);
    EXPECT_EQ(launchedEngines().size(), 1);
    EXPECT_THAT(events->take(), ElementsAre(failure(mismatch)));
}

TEST_F(CastoraSupervisorTest, StoppingDuringALaunchLeavesNoProcess) {
    superviseScript();
    auto started = supervisor->start();
    auto stopped = supervisor->stop();
    // Even a socket that turns up now must not revive the launch.
    peer.emplace(options.location.controlSocketPath);
    clock.advance(50ms);
    await(std::move(stopped));
    EXPECT_EQ(livingEngines(), 0);
    // The overtaken start is answered and not left hanging.
    EXPECT_EQ(await(std::move(started)), unavailable);
    EXPECT_EQ(supervisor->runState(), RunState::Stopped{});
    // No timer may remain that could take up the launch again.
    EXPECT_EQ(clock.nextDelay(), std::nullopt);
    EXPECT_THAT(events->take(), ElementsAre());
}

TEST_F(CastoraSupervisorTest, StoppingDuringTheBackoffPreventsTheRelaunch) {
    // The script ends by itself with code 3, which becomes the reason. Its last line has no line
    // break and must be logged all the same.
    superviseScript("printf 'last words' >&2; exit 3");
    EXPECT_EQ(await(supervisor->start()), unavailable);
    EXPECT_THAT(events->take(), ElementsAre(failure(CorvaneError::HelperTerminated{3})));
    EXPECT_TRUE(log.contains("debug: helper: last words"));
    EXPECT_EQ(supervisor->runState(), RunState::Restarting{1});
    // Stopping withdraws the relaunch that is already scheduled, so even a minute later there has
    // been one launch.
    await(supervisor->stop());
    clock.advance(1min);
    EXPECT_EQ(launchedEngines().size(), 1);
}

TEST_F(CastoraSupervisorTest, ANewEngineWaitsForTheOldOneWhoseExitIsNotAFailure) {
    run();
    // Restart, stop and start follow one another before the old engine has ended. The last call
    // wins, and the restart is answered as unavailable.
    auto overtaken = supervisor->restart();
    supervisor->stop();
    auto started = supervisor->start();
    // Still one, because the new engine is launched only after the old one has gone.
    EXPECT_EQ(launchedEngines().size(), 1);
    EXPECT_EQ(await(std::move(overtaken)), unavailable);
    // The same listening socket takes the connection of the second engine.
    peer->accept();
    peer->write(ready);
    EXPECT_TRUE(await(std::move(started)));
    EXPECT_EQ(launchedEngines().size(), 2);
    EXPECT_EQ(livingEngines(), 1);
    // Only the new greeting is told; the exit that was asked for brings no failure.
    EXPECT_THAT(events->take(), ElementsAre(CorvaneEvent(CorvaneEvent::EngineReady{})));
}

TEST_F(CastoraSupervisorTest, AnEngineThatIgnoresTheSignalIsGivenTwoSecondsAndThenKilled) {
    // An ignored signal stays ignored across exec, so sleep is deaf to it as well.
    run("trap '' TERM; echo deaf >&2; exec sleep 100");
    // The word is printed after the trap is set. Stopping any earlier could end the script before
    // it ignores the signal.
    ASSERT_TRUE(engineSays("deaf"));
    auto stopped = supervisor->stop();
    // One millisecond short of the two seconds, the engine must still be alive.
    clock.advance(1'999ms);
    EXPECT_FALSE(stopped.isReady());
    EXPECT_EQ(livingEngines(), 1);
    clock.advance(1ms);
    await(std::move(stopped));
    EXPECT_EQ(livingEngines(), 0);
    EXPECT_TRUE(log.contains("error: helper did not end when asked to; killing it"));
}

TEST(EngineLog, LogsWholeLinesAtTheirLevelHoweverTheyAreCut) {
    const LogCapture log;
    EngineLog engineLog;
    const QByteArray output = "t WARN café\n\nERROR: only a word\n" + QByteArray(20'000, 'x') + '\n';
    // Byte by byte, the two bytes of the é arrive apart, so text may be decoded only once a line
    // is complete. WARN as the second word makes the line an error, while a line that merely
    // begins with ERROR: stays at debug. The empty line is dropped, and the one of 20,000
    // characters is cut to 500.
    for (const char& byte : output) {
        engineLog.append({&byte, 1});
    }
    EXPECT_THAT(log.lines(), ElementsAre("error: helper: t WARN café", "debug: helper: ERROR: only a word",
                                         "debug: helper: " + QString(500, 'x')));
}

} // namespace

} // namespace larkmoor
