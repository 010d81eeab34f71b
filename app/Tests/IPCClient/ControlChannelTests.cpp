/*
 * Checks the control connection against a scripted engine on a local socket: framed JSON messages
 * come in as events, and commands go out with numbered ids. The cases separate faults that cost
 * one message from those that end the connection, and cover an engine that closes or stops
 * reading. Taking the recorded events is how a test sees what has arrived so far.
 */
#include "IPCClient/ControlChannel.h"
#include "Support/Json.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedPeer.h"
#include "Support/Waiting.h"

#include <QTemporaryDir>

namespace larkmoor {

namespace {

using testing::ElementsAre;
using State = ControlChannel::State;
using ChannelError = ControlChannel::ChannelError;

const QByteArray playing = ScriptedPeer::message(R"({"v": 1, "type": "player.playing"})");
const ControlEvent playingEvent = ControlEvent::Transport{TransportState::playing};

// The log is captured before the channel exists, and events are recorded before connecting, so
// nothing early is missed.
struct ControlChannelTest : testing::Test {
    LogCapture log;
    QTemporaryDir folder;
    ScriptedPeer engine{folder.filePath("c.sock")};
    ControlChannel channel;
    Recorder<ControlEvent> events{channel.events()};

    void connect() {
        ASSERT_TRUE(channel.connect(folder.filePath("c.sock")));
        engine.accept();
    }
};

TEST_F(ControlChannelTest, ReassemblesFramesHoweverTheyAreCut) {
    connect();
    for (const char& byte : playing) {
        // Taken before each byte goes out, so an event from an incomplete frame would show up
        // here.
        EXPECT_THAT(events.take(), ElementsAre());
        engine.write({&byte, 1});
    }
    EXPECT_THAT(events.take(), ElementsAre(playingEvent));

    const QByteArray name(40'000, 'n');
    engine.write(playing +
                 ScriptedPeer::message(R"({"v":1,"type":"output.paired","payload":{"name":")" + name + R"("}})") +
                 playing);
    // Closing straight after the write must not lose the three messages still on their way.
    engine.close();
    EXPECT_THAT(events.take(), ElementsAre(playingEvent, ControlEvent(ControlEvent::Paired{name}), playingEvent));
    EXPECT_EQ(channel.state(), State::Disconnected{});
    EXPECT_EQ(channel.send(ControlCommand::Play{}), std::unexpected(ChannelError::NotConnected{}));
}

TEST_F(ControlChannelTest, ABadPayloadOrAnUnknownTypeCostsOnlyThatMessage) {
    connect();
    const QByteArray unknown = ScriptedPeer::message(R"({"v": 1, "type": "player.danced"})");
    // The unknown type is sent twice but logged once. The seek has no position and is dropped with
    // an error, yet the stream stays in step and the last message gets through.
    engine.write(unknown + ScriptedPeer::message(R"({"v": 1, "type": "player.seeked"})") + unknown + playing);
    EXPECT_THAT(events.take(), ElementsAre(playingEvent));
    EXPECT_THAT(log.lines().sliced(1), ElementsAre("info: ignoring unknown message type player.danced",
                                                   "error: discarding a malformed control message payload"));
}

TEST_F(ControlChannelTest, OnlyTheFirstUnknownTypesAreKeptAndOnlyInPart) {
    connect();
    for (int number = 0; number < 40; ++number) {
        // Padding to two digits gives every type the same length, 1,002 characters.
        const QByteArray type = QByteArray::number(number).rightJustified(2, '0') + QByteArray(1'000, 'x');
        engine.write(ScriptedPeer::message(R"({"v": 1, "type": ")" + type + R"("})"));
    }
    engine.write(playing);
    EXPECT_THAT(events.take(), ElementsAre(playingEvent));
    const QStringList lines = log.lines().filter("unknown message type");
    // Of 40 different types the first 32 get a line each, and one closing line covers the rest.
    ASSERT_EQ(lines.size(), 33);
    // A name is cut to 64 characters: the two digits and 62 of the letters.
    EXPECT_EQ(lines[31], "info: ignoring unknown message type 31" + QString(62, 'x'));
    EXPECT_EQ(lines[32], "info: further unknown message types are ignored without a word");
}

TEST_F(ControlChannelTest, ABrokenStreamOrAnotherVersionEndsTheConnection) {
    const ControlEvent wrongVersion = ControlEvent::EngineFailed{CorvaneError::ProtocolVersionUnsupported{2, 1}};
    // The first row is a frame of length 0 and the second one of 0x40001 = 262,145 bytes, one over
    // the limit. The version mismatch alone also publishes an event, with the version received and
    // the one supported.
    const std::tuple<QByteArray, QString, std::vector<ControlEvent>> table[] = {
        {QByteArray::fromHex("00000000"), "framing error", {playingEvent}},
        {QByteArray::fromHex("00040001"), "framing error", {playingEvent}},
        {ScriptedPeer::message("{"), "malformed message", {playingEvent}},
        {ScriptedPeer::message(R"({"v": 2, "type": "new"})"),
         "protocol version mismatch",
         {playingEvent, wrongVersion}},
    };
    Recorder endings(channel.ended());
    for (const auto& [bytes, reason, expected] : table) {
        connect();
        // The second playing message must not be delivered, since the stream cannot be relied on
        // after the fault.
        engine.write(playing + bytes + playing);
        EXPECT_TRUE(engine.waitForClose());
        EXPECT_EQ(events.take(), expected);
        EXPECT_THAT(endings.take(), ElementsAre(State(State::Failed{reason})));
    }
}

TEST_F(ControlChannelTest, AnEngineThatStopsReadingNeitherBlocksUsNorLosesAcceptedCommands) {
    connect();
    const ControlCommand bulky = ControlCommand::PairOutput{.host = QString(100'000, 'h')};
    int accepted = 0;
    // Each command exceeds 100,000 bytes, so the queue soon fills. The cap of 1,000 ends the loop
    // if sending is never refused.
    while (accepted < 1000 && channel.send(bulky)) {
        ++accepted;
    }
    EXPECT_GE(accepted, 10);
    EXPECT_EQ(channel.send(bulky), std::unexpected(ChannelError::WriteFailed{ENOBUFS}));
    for (int id = 1; id <= accepted; ++id) {
        ASSERT_EQ(json(engine.receiveMessage())[u"id"], id);
    }
    // Refused commands use up ids too. With 20 accepted, the one that ended the loop took 21, the
    // check after it 22, and this one gets 23.
    EXPECT_EQ(channel.send(bulky), accepted + 3);
}

TEST_F(ControlChannelTest, FailuresToConnectAndToWriteAreErrors) {
    EXPECT_EQ(channel.connect(QString(104, 'x')), std::unexpected(ChannelError::SocketPathTooLong{104, 103}));
    EXPECT_EQ(channel.connect(folder.filePath("absent")), std::unexpected(ChannelError::ConnectFailed{ENOENT}));
    EXPECT_EQ(channel.state(), State::Failed{"connect() failed"});
    connect();
    engine.close();
    // The channel has not yet noticed the close, so the write itself meets it; after a noticed
    // close the error is NotConnected.
    EXPECT_EQ(channel.send(ControlCommand::Play{}), std::unexpected(ChannelError::WriteFailed{EPIPE}));
}

} // namespace

} // namespace larkmoor
