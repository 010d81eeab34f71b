/*
 * Checks how messages are cut out of a byte buffer, how requests find their replies and how sealed
 * frames are opened. take_message and open_frames remove what is complete from the buffer they are
 * given and leave the rest there for the next call. The channel tests write their replies to one
 * end of a socket pair before the channel asks for them at the other, so one thread is enough.
 */
#include "airplay/rtsp.h"
#include "airplay/tests/support.h"

namespace corvane::airplay {
namespace {

using namespace std::chrono_literals;
using testing::StartsWith;

TEST(RtspMessage, TheBodyIsAsLongAsTheLengthHeaderSays) {
    // Names match in any case, and a plus sign and spaces around the number are accepted. Without
    // a space after the colon the line does not count as a length, so the body is empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"cOnTeNt-LeNgTh: 3\r\n", "abc"},
        {"Content-Length:  +2 \r\n", "ab"},
        {"Content-Length:3\r\n", ""},
    };
    for (const auto& [headers, body] : cases) {
        auto received = bytes("RTSP/1.0 200 OK\r\n" + headers + "\r\nabcde");
        EXPECT_EQ(base::as_text(take_message(received)->value().body), body) << headers;
        // What follows the body stays in the buffer as the start of the next message: a length of
        // 3 leaves "de".
        EXPECT_EQ(received.size(), 5 - body.size());
    }
}

TEST(RtspMessage, ALengthThatCannotBeReadOrIsGivenTwiceLeavesTheEndUnknown) {
    // 18446744073709551616 is 2^64, one more than 64 bits hold. Two lengths are refused even when
    // they agree.
    for (const auto* headers :
         {"Content-Length: -3\r\n", "Content-Length: twelve\r\n", "Content-Length: \r\n",
          "Content-Length: 18446744073709551616\r\n", "Content-Length: 1\r\ncontent-length: 4\r\n",
          "Content-Length: 4\r\nContent-Length: 4\r\n"}) {
        auto received = bytes(std::string("RTSP/1.0 200 OK\r\n") + headers + "\r\nabcde");
        EXPECT_EQ(outcome(take_message(received)), "malformed response head") << headers;
    }
}

TEST(RtspMessage, NothingIsTakenUntilTheLastByteHasCome) {
    base::Bytes received;
    for (const char byte : std::string("POST /x RTSP/1.0\r\ncseq: 7\r\nContent-Length: 2\r\n\r\nab")) {
        // An incomplete message is no error: the result holds an empty optional, and the buffer
        // keeps its bytes.
        ASSERT_FALSE(take_message(received).value());
        received.push_back(byte);
    }
    EXPECT_EQ(take_message(received)->value().header("CSeq"), "7");
}

TEST(RtspMessage, HeadsAndBodiesAreBounded) {
    const auto take = [](const std::string& text) {
        auto received = bytes(text);
        return outcome(take_message(received));
    };
    // The limit itself is allowed, and "ok" here means that the body is still awaited. One byte
    // more fails on the head alone, before any of the body has come.
    EXPECT_EQ(take("x\r\nContent-Length: 524288\r\n\r\n"), "ok");
    EXPECT_EQ(take("x\r\nContent-Length: 524289\r\n\r\n"), "response body of 524289 bytes exceeds the 524288 limit");
    EXPECT_EQ(take(std::string(70'000, 'x')), "malformed response head");
}

TEST(RtspMessage, TheStatusIsTheSecondWord) {
    EXPECT_EQ(Response::from({.start_line = "RTSP/1.0 \t470 Connection Authorization Required"})->status, 470);
    // 65536 is one more than 16 bits hold.
    for (const auto* line : {"", "RTSP/1.0", "RTSP/1.0 OK", "RTSP/1.0 65536 Big"}) {
        EXPECT_EQ(outcome(Response::from({.start_line = line})), "malformed response head") << line;
    }
}

TEST(LocalAddress, IsTheIpv4OneWheneverTheHostHasOne) {
    // Connections to this name try IPv6 first.
    EXPECT_EQ(local_address("localhost", 7000), "127.0.0.1");
    EXPECT_EQ(local_address("::1", 7000), "0.0.0.0");
}

class ChannelTest : public testing::Test {
protected:
    // Goes through a second constructor because both members are built from the same pair.
    ChannelTest() : ChannelTest(connected_pair()) {}
    explicit ChannelTest(std::pair<TcpStream, TcpStream> ends)
        : channel(std::move(ends.first), "den:7000", 20s), receiver(std::move(ends.second)) {}

    void answer(ByteView data) { ASSERT_TRUE(receiver.write_all(data, now() + 20s)); }

    const Key key{1};
    Channel channel;
    TcpStream receiver;
};

TEST_F(ChannelTest, ALateReplyDoesNotAnswerTheNextRequest) {
    // The first request runs out of time, but has used up CSeq 1.
    channel.set_limit(1ms);
    EXPECT_THAT(outcome(channel.request({"POST", "/feedback"})), StartsWith("io: "));

    channel.set_limit(20s);
    // All three replies wait in the socket at once. The second request passes over the one
    // numbered 1 and takes number 2; the third accepts a reply that has no number.
    answer(
        bytes("RTSP/1.0 500 Late\r\nCSeq: 1\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\nRTSP/1.0 204 Unnumbered\r\n\r\n"));
    EXPECT_EQ(channel.request({"POST", "/feedback"})->status, 200);
    EXPECT_EQ(channel.request({"POST", "/feedback"})->status, 204);
}

TEST_F(ChannelTest, BytesThatCameInTheClearNeverPassForEncryptedOnes) {
    // The first reply answers the request. The second is left over when encryption starts, and
    // secure must fail rather than read it as part of the encrypted stream.
    answer(bytes("RTSP/1.0 200 OK\r\n\r\nRTSP/1.0 200 Forged\r\n\r\n"));
    ASSERT_TRUE(channel.request({"POST", "/pair-setup"}));
    EXPECT_EQ(channel.secure(key, key).error().kind, RtspError::Kind::UnauthenticatedData);
}

TEST(ChannelCipher, FramesOpenOnlyWholeInOrderAndWithinTheLimit) {
    const Bytes plain(2'500, 'x');
    const auto frames = ChannelCipher(Key{1}).seal_frames(plain);
    // 2500 bytes go out as frames of 1024, 1024 and 452, each with 2 bytes of length and a 16-byte
    // tag.
    ASSERT_EQ(frames.size(), plain.size() + 3 * 18);

    ChannelCipher reader(Key{1});
    Bytes received(frames.begin(), frames.end() - 1);
    EXPECT_EQ(reader.open_frames(received)->size(), 2'048U);
    received.push_back(frames.back());
    EXPECT_EQ(reader.open_frames(received), Bytes(452, 'x'));

    Bytes empty_frame{0, 0};
    // Three frames have been opened, so the reader expects nonce 3. The two length bytes are
    // authenticated along with the empty content.
    Cipher(Key{1}).seal(base::le_bytes<std::uint64_t>(3), Bytes{0, 0}, {}, empty_frame);
    EXPECT_EQ(reader.open_frames(empty_frame), Bytes());

    auto replayed = frames;
    // The first of these frames was sealed with nonce 0, which the reader has long passed.
    EXPECT_EQ(outcome(reader.open_frames(replayed)), "frame decryption failed");
    // The length is little-endian: 0x0401 is 1025. It is refused before any content has arrived.
    Bytes oversized{0x01, 0x04};
    EXPECT_EQ(outcome(reader.open_frames(oversized)), "frame claims 1025 bytes, over the 1024 limit");
}

} // namespace
} // namespace corvane::airplay
