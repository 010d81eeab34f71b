/*
 * Runs the real engine binary and checks that it and the app understand each other over their
 * sockets. One test starts the process itself and talks to it through a bare ControlChannel; the
 * next two let a CastoraSupervisor launch it. The engine lives in real time while the supervisor's
 * timers follow the driven clock, so a launch has to be seen listening before the clock is moved.
 * The last test needs no engine and covers the choice of run directory.
 */
#include "IPCClient/AudioChannel.h"
#include "IPCClient/ControlChannel.h"
#include "SupervisorFixture.h"

#include <QProcess>
#include <QRegularExpression>

#include <sys/mount.h>

namespace larkmoor {

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// "ack", or the error's code.
std::optional<QString> replyTo(std::uint64_t id, const std::vector<ControlEvent>& events) {
    for (const ControlEvent& event : events) {
        if (event == ControlEvent::CommandAcknowledged{id}) {
            return "ack";
        }
        if (const auto* error = event.as<ControlEvent::EngineError>(); error && error->requestID == id) {
            return error->code;
        }
    }
    // No reply with this id yet; the caller polls again with the events that have come in since.
    return std::nullopt;
}

/// Against the real engine, which has no credentials and no network.
struct EngineLink : SupervisorFixture {
    // value() throws when no executable engine is found, so a test fails at once instead of
    // waiting for a process that can't start.
    QString binary = HelperLocation::locateBinary(qEnvironmentVariable("LARKMOOR_BIN")).value();

    /// Asks the kernel, because a connection of ours would count as the engine's client.
    bool waitUntilListening() {
        // In /proc/net/unix the flags 00010000 mark a listening socket, which keeps connected
        // sockets at the same path from matching. The path is escaped because its dots would
        // otherwise match any character.
        const QRegularExpression listener(" 00010000 .* " +
                                          QRegularExpression::escape(options.location.controlSocketPath));
        return waitUntil([&] {
            QFile sockets("/proc/net/unix");
            return sockets.open(QFile::ReadOnly) && QString(sockets.readAll()).contains(listener);
        });
    }

    void finishLaunch() {
        ASSERT_TRUE(waitUntilListening());
        // The clock moves only after the socket listens, so that the supervisor finds an engine to
        // connect to when its 50 ms are over.
        clock.advance(50ms);
        ASSERT_TRUE(events->waitFor(CorvaneEvent::EngineReady{}));
    }
};

TEST_F(EngineLink, TheEngineAcceptsEveryCommandAndItsRepliesDecode) {
    using Command = ControlCommand;
    // The list has edge values beside plain ones: 4'000'000'000 is beyond a signed 32-bit integer,
    // 1.5 lies above full volume, and SelectOutput goes from all fields down to none. Shutdown has
    // to stay last, since the engine exits after it and a later command would get no reply.
    const ControlCommand commands[] = {
        Command::Play{},
        Command::Pause{},
        Command::Next{},
        Command::Previous{},
        Command::Seek{90'000},
        Command::Seek{4'000'000'000},
        Command::SetVolume{0.3F},
        Command::SetVolume{1.5F},
        Command::SetShuffle{true},
        Command::SetRepeat{false},
        Command::SelectOutput{"127.0.0.1", "Den", true, {"127.0.0.2", "127.0.0.3"}},
        Command::SelectOutput{.airPlayHost = "127.0.0.1"},
        Command::SelectOutput{},
        Command::ReleaseOutput{},
        Command::PairOutput{.host = "127.0.0.1"},
        Command::SubmitPairingCode{*PairingCode::parse(u"0123")},
        Command::CancelPairing{},
        Command::SignIn{},
        Command::SignOut{},
        Command::CheckConnection{},
        Command::Shutdown{},
    };
    QProcess engine;
    engine.setProcessChannelMode(QProcess::ForwardedChannels);
    engine.start(binary, {"serve", "--control-socket", options.location.controlSocketPath});
    ControlChannel channel;
    // Early attempts may fail, because the engine makes its socket some time after the process has
    // started.
    ASSERT_TRUE(waitUntil([&] { return channel.connect(options.location.controlSocketPath).has_value(); }));
    Recorder received(channel.events());
    Recorder endings(channel.ended());
    for (const ControlCommand& command : commands) {
        const std::uint64_t id = channel.send(command).value();
        std::optional<QString> reply;
        // Each poll searches all events received so far, and the id picks out the right reply.
        // Waiting here before the next send ties a failure to one command.
        ASSERT_TRUE(waitUntil([&] { return (reply = replyTo(id, received.values())).has_value(); }))
            << command.wireType();
        // The errors are those of a command that was understood, but finds no session or no receiver.
        EXPECT_THAT(*reply, testing::AnyOf("ack", "no_session", "airplay_failed", "no_held_output", "pairing_failed",
                                           "no_pairing"))
            << command.wireType();
    }
    ASSERT_TRUE(endings.waitFor(ControlChannel::State::Disconnected{}));
    ASSERT_TRUE(received.values().front().is<ControlEvent::EngineReady>());
    EXPECT_NE(received.values().front().as<ControlEvent::EngineReady>()->helperVersion, "unknown");
    EXPECT_THAT(received.values(), testing::Contains(ControlEvent(ControlEvent::OutputChanged{"local", {}})));
    EXPECT_THAT(log.lines().filter(QRegularExpression("^error|unknown message type")), IsEmpty());
    // exitCode() is meaningful only once the process has ended, so that is awaited first.
    EXPECT_TRUE(waitUntil([&] { return engine.state() == QProcess::NotRunning; }));
    EXPECT_EQ(engine.exitCode(), 0);
}

TEST_F(EngineLink, AFullEngineServesBothChannelsUntilItIsStopped) {
    options.cacheDirectory = folder.filePath("credentials");
    // A name that looks like an option has to reach the engine as a value and not be parsed as a
    // flag.
    options.deviceName = "--den";
    ASSERT_TRUE(QDir().mkpath(*options.cacheDirectory));
    supervise(binary);
    // The result is awaited only after finishLaunch(), because the launch needs the clock to be
    // moved before it can complete.
    auto started = supervisor->start();
    ASSERT_NO_FATAL_FAILURE(finishLaunch());
    EXPECT_TRUE(await(std::move(started)));
    EXPECT_TRUE(events->waitFor(CorvaneEvent::AudioFormatAnnounced{AudioStreamFormat::castoraDefault}));

    // Declared before the channel that works with it, so it is destroyed after it.
    PCMRingBuffer ring(1000, 4);
    AudioChannel audio(ring, {[](const AudioStreamFormat&) {}, [] {}, [] {}});
    ASSERT_TRUE(audio.start(supervisor->audioSocketPath()));
    await(supervisor->stop());
    EXPECT_EQ(livingEngines(), 0);
    EXPECT_TRUE(waitUntil([&] { return !audio.metrics().isConnected; }));
    EXPECT_THAT(log.lines().filter(QRegularExpression("unexpectedly|malformed|unknown message type")), IsEmpty());
}

// Five kills are answered by relaunches after 0.5, 1, 2, 4 and 8 s, the sixth by giving up.
TEST_F(EngineLink, AKilledEngineIsRelaunchedEverLaterAndThenGivenUp) {
    supervise(binary);
    supervisor->start();
    const auto killEngine = [&] {
        ASSERT_NO_FATAL_FAILURE(finishLaunch());
        // Drops the events so far; otherwise the wait below could be satisfied by the same failure
        // from the round before.
        events->take();
        ::kill(launchedEngines().back(), SIGKILL);
        ASSERT_TRUE(events->waitFor(failure(CorvaneError::HelperTerminated{SIGKILL})));
    };
    for (const Duration delay : std::initializer_list<Duration>{500ms, 1s, 2s, 4s, 8s}) {
        ASSERT_NO_FATAL_FAILURE(killEngine());
        // One millisecond short of the delay nothing may run yet, and the last one brings the
        // relaunch. The count of 0 also shows that the killed process has been reaped.
        clock.advance(delay - 1ms);
        ASSERT_EQ(livingEngines(), 0);
        clock.advance(1ms);
        ASSERT_EQ(livingEngines(), 1);
    }
    ASSERT_NO_FATAL_FAILURE(killEngine());
    EXPECT_THAT(events->take(), ElementsAre(failure(CorvaneError::HelperTerminated{SIGKILL}),
                                            failure(CorvaneError::HelperRestartBudgetExhausted{5})));
    // With no timer pending, moving the clock on could not bring another launch.
    EXPECT_EQ(clock.nextDelay(), std::nullopt);

    // A restart by hand begins a new budget: the next failure is attempt 1 again, not 6.
    supervisor->restart();
    ASSERT_NO_FATAL_FAILURE(killEngine());
    EXPECT_EQ(supervisor->runState(), RunState::Restarting{1});
}

// Here rather than among the unit tests, where it would claim the directory of a developer's own Larkmoor.
TEST(RunDirectory, IsUnderTheRuntimeFolderUnlessTheSocketPathsWouldNotFit) {
    // Both calls need mount privileges. With an empty tmpfs on /tmp, none of the folders below
    // exist beforehand.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(::mount("tmpfs", "/tmp", "tmpfs", 0, nullptr), 0);
    const auto prepareUnder = [](const QByteArray& runtime) {
        qputenv("XDG_RUNTIME_DIR", runtime);
        return HelperLocation::prepare("corvane").value().controlSocketPath;
    };
    // The folder has 5 + 67 = 72 characters and "/dev.larkmoor.bridge/run/c.sock" adds 31, which
    // makes 103. That still fits; one more x makes 104 and brings the fallback.
    const QByteArray longest = "/tmp/" + QByteArray(67, 'x');
    EXPECT_EQ(prepareUnder(longest), QString(longest + "/dev.larkmoor.bridge/run/c.sock"));
    EXPECT_EQ(prepareUnder(longest).size(), 103);
    // Too long: a fresh folder that no other user can have made first, the same one for the whole run.
    const QString fallback = prepareUnder(longest + 'x');
    EXPECT_THAT(fallback.toStdString(),
                testing::MatchesRegex(QString("/tmp/larkmoor-%1-[A-Za-z0-9]{6}/c.sock").arg(::getuid()).toStdString()));
    EXPECT_EQ(prepareUnder(longest + 'x'), fallback);
}

} // namespace

} // namespace larkmoor
