/*
 * Drives an audio channel over a real local socket, with a scripted peer as the engine that sends
 * packets of a header and PCM. The channel reads on its own thread into a small ring, which the
 * tests drain, and reports formats, discontinuities and endings through callbacks. Because of that
 * thread, tests wait for a condition before they check a result. The same channel is started again
 * after it has ended or been stopped.
 */
#include "IPCClient/AudioChannel.h"
#include "Support/ScriptedPeer.h"
#include "Support/Waiting.h"

#include <QDataStream>
#include <QTemporaryDir>

namespace larkmoor {

namespace {

using ChannelError = AudioChannel::ChannelError;

// The 24 bytes before each payload: 4 + 2 + 1 + 1 + 4 + 4 + 8. The defaults make a valid header,
// so a test names only the fields it wants to differ.
struct Header {
    quint32 magic = 0x41465241;
    quint16 version = 1;
    quint8 format = 0;
    quint8 channels = 2;
    quint32 rate = 44'100;
    quint32 frames = 0;
    quint64 sequence = 0;

    QByteArray bytes() const {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // QDataStream writes big-endian unless told otherwise.
        out.setByteOrder(QDataStream::LittleEndian);
        out << magic << version << format << channels << rate << frames << sequence;
        return bytes;
    }
};

// Derives the frame count from 4 bytes a frame, two channels of 16 bits, so 8,000 bytes announce
// 2,000 frames.
QByteArray packet(quint64 sequence, const QByteArray& pcm) {
    return Header{.frames = static_cast<quint32>(pcm.size() / 4), .sequence = sequence}.bytes() + pcm;
}

// Members are built in order and destroyed in reverse: the peer needs the path first, and the
// channel comes last so that it is gone before the ring, the counters and the callbacks it uses.
struct AudioChannelTest : testing::Test {
    QTemporaryDir folder;
    QString path = folder.filePath("a.sock");
    ScriptedPeer engine{path};
    PCMRingBuffer ring{1000, 4};
    std::vector<AudioStreamFormat> formats;
    std::atomic<int> endings = 0;
    AudioChannel::Callbacks callbacks{
        .onFormat = [this](const AudioStreamFormat& format) { formats.push_back(format); },
        .onDiscontinuity = [this] { ring.flush(); },
        .onEnded = [this] { ++endings; },
    };
    AudioChannel channel{ring, callbacks};

    void connect(AudioChannel& client) {
        ASSERT_TRUE(client.start(path));
        engine.accept();
    }

    void sendAndClose(const QByteArray& bytes) {
        // Counts from the present value, so a test can call this more than once.
        const int before = endings;
        connect(channel);
        engine.write(bytes);
        engine.close();
        ASSERT_TRUE(waitUntil([&] { return endings > before; }));
    }

    QByteArray drain() {
        const auto bytes = ring.read(1000);
        // Copies the bytes, since the buffer they were read into ends with this function.
        return QByteArrayView(bytes).toByteArray();
    }
};

TEST_F(AudioChannelTest, ARampFarLargerThanTheRingArrivesUnchanged) {
    QByteArray ramp;
    for (quint32 frame = 0; frame < 150'000; ++frame) {
        // Each frame holds its own index, so a lost, repeated or swapped frame changes the result.
        ramp.append(reinterpret_cast<const char*>(&frame), 4);
    }
    QByteArray stream;
    quint64 packets = 0;
    for (qsizetype sent = 0; sent < ramp.size(); ++packets) {
        // Packet sizes cycle through 1, 352, 65,536 and 999 frames. Two cycles carry 133,776
        // frames; the next two packets bring 353, and mid() cuts the eleventh to the remaining
        // 15,871.
        const QByteArray pcm = ramp.mid(sent, qsizetype{4} * std::array{1, 352, 65'536, 999}[packets % 4]);
        stream += packet(packets, pcm);
        sent += pcm.size();
    }

    connect(channel);
    // Writes from another thread because the stream far exceeds the ring: the channel can go on
    // reading only while this thread drains.
    const std::jthread writer([&] {
        // The first headers arrive in pieces.
        for (qsizetype offset = 0; offset < 70; offset += 7) {
            // The first packet is 24 + 4 = 28 bytes, so cuts every 7 bytes split both its header
            // and the one after it.
            engine.write(QByteArrayView(stream).sliced(offset, 7));
        }
        engine.write(QByteArrayView(stream).sliced(70));
    });
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] { return received.append(drain()).size() >= ramp.size(); }));
    channel.stop();

    EXPECT_TRUE(received == ramp);
    EXPECT_EQ(channel.metrics(),
              (AudioChannel::Metrics{.framesReceived = 150'000, .packetsReceived = packets, .formatChanges = 1}));
}

TEST_F(AudioChannelTest, ADiscontinuityDropsOnlyEarlierAudio) {
    // The packet without frames marks the discontinuity and flushes "old.". The last one announces
    // a whole frame but lacks its final byte, so it counts neither as a packet nor as a frame.
    sendAndClose(packet(0, "old.") + packet(1, "") + packet(2, "new.") + packet(3, "half").chopped(1));
    EXPECT_EQ(drain(), "new.");
    EXPECT_EQ(channel.metrics(),
              (AudioChannel::Metrics{.framesReceived = 2, .packetsReceived = 3, .formatChanges = 1}));
}

TEST_F(AudioChannelTest, ReportsFormatsAndGapsAfreshForEachConnection) {
    const QByteArray floats =
        Header{.format = 1, .channels = 1, .rate = 192'000, .frames = 1, .sequence = 5}.bytes() + "cccc";
    // From 57 to 60 two packets are missing, 58 and 59. Falling back to 5 adds nothing to the
    // count, and neither does starting the next connection at 900.
    sendAndClose(packet(57, "aaaa") + packet(60, "bbbb") + floats);
    sendAndClose(packet(900, "dddd"));
    const AudioStreamFormat mono{AudioStreamFormat::SampleFormat::float32Interleaved, 192'000, 1};
    EXPECT_EQ(formats, (std::vector{AudioStreamFormat::castoraDefault, mono, AudioStreamFormat::castoraDefault}));
    EXPECT_EQ(channel.metrics().missedPackets, 2);
    EXPECT_EQ(drain(), "dddd");
}

TEST_F(AudioChannelTest, ABadHeaderEndsTheFeedWithItsErrorBeforeAnyPayload) {
    // Most values sit just outside a limit. The first row is wrong twice and shows that the magic
    // is checked before the version.
    const std::pair<Header, AudioFrameError> table[] = {
        {{.magic = 0x41524641, .version = 2}, AudioFrameError::BadMagic{}},
        {{.version = 2, .frames = 1}, AudioFrameError::UnsupportedVersion{2}},
        {{.format = 2}, AudioFrameError::UnsupportedSampleFormat{2}},
        {{.channels = 0}, AudioFrameError::InvalidChannelCount{0}},
        {{.channels = 9}, AudioFrameError::InvalidChannelCount{9}},
        {{.rate = 7'999}, AudioFrameError::InvalidSampleRate{7'999}},
        {{.frames = 65'537}, AudioFrameError::FrameCountTooLarge{65'537, 65'536}},
    };
    for (const auto& [header, error] : table) {
        endings = 0;
        connect(channel);
        // No payload follows the bad header, so the channel must refuse it on the header alone.
        // The good audio before it stays readable.
        engine.write(packet(0, "good") + header.bytes());
        ASSERT_TRUE(engine.waitForClose());
        ASSERT_TRUE(waitUntil([&] { return endings == 1; }));
        EXPECT_EQ(channel.frameError(), error);
        EXPECT_EQ(drain(), "good");
    }
}

TEST_F(AudioChannelTest, StopWakesAReaderBlockedOnTheSocketOrOnTheRing) {
    connect(channel);
    engine.write(packet(0, "idle"));
    // Once the packet is in the ring, the reader has nothing left to do but wait on the socket.
    ASSERT_TRUE(waitUntil([&] { return ring.hasData(); }));
    channel.stop();
    EXPECT_TRUE(engine.waitForClose());

    connect(channel);
    // These 2,000 frames cannot fit a ring of 1,000, so the reader stalls in its write.
    engine.write(packet(0, QByteArray(8000, 'x')));
    ASSERT_TRUE(waitUntil([&] { return ring.metrics().producerStallCount > 0; }));
    channel.stop();
    // A requested stop is not reported as an ending.
    EXPECT_EQ(endings, 0);
    EXPECT_FALSE(channel.metrics().isConnected);
}

TEST_F(AudioChannelTest, DestroyingAnEndedChannelLeavesItsSuccessorRunning) {
    auto ended = std::make_unique<AudioChannel>(ring, callbacks);
    connect(*ended);
    engine.close();
    ASSERT_TRUE(waitUntil([&] { return endings == 1; }));
    connect(channel);
    // Both channels share the ring. If destroying the old one shut it down, "next" would not
    // arrive.
    ended.reset();
    engine.write(packet(0, "next"));
    EXPECT_TRUE(waitUntil([&] { return drain() == "next"; }));
}

TEST_F(AudioChannelTest, SaysWhyItCannotStart) {
    // The limit counts bytes: 52 letters of two UTF-8 bytes make 104. A path of 103 passes that
    // check and fails in connecting instead.
    EXPECT_EQ(channel.start(QString("é").repeated(52)), std::unexpected(ChannelError::SocketPathTooLong{104, 103}));
    EXPECT_EQ(channel.start(QString(103, 'x')), std::unexpected(ChannelError::ConnectFailed{ENOENT}));
    connect(channel);
    EXPECT_EQ(channel.start(path), std::unexpected(ChannelError::AlreadyRunning{}));
}

} // namespace

} // namespace larkmoor
