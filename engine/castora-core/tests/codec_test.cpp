#include "base/encoding.h"
#include "connection/codec.h"

#include <gtest/gtest.h>
#include <numeric>

namespace castora_core {
namespace {

using base::Bytes;

TEST(Shannon, ReproducesThePublishedVectors) {
    Shannon cipher(base::as_bytes("test key 128bits"));
    Bytes stream(20);
    cipher.nonce(Bytes(4));
    cipher.encrypt(stream);
    EXPECT_EQ(base::to_hex(stream), "4d7ed39cb695d96acf529770ec7dccbeae2b6f8c");

    Bytes zeros(100);
    Bytes mac(20);
    cipher.nonce(Bytes(4));
    cipher.encrypt(std::span(zeros).first(7));
    cipher.encrypt(std::span(zeros).subspan(7));
    cipher.finish(mac);
    EXPECT_EQ(base::to_hex(mac), "001388e96ba78e744eb0b0304425c09036dc801a");
}

ApCodec codec() {
    Bytes key(32);
    std::iota(key.begin(), key.end(), 0);
    return {key, key};
}

const std::vector<Packet> packets{{PacketType::Pong, {}},
                                  {PacketType::Ping, {1}},
                                  {PacketType::Login, base::to_bytes(base::as_bytes("hello, world"))}};
const Bytes frames = *base::from_hex("837de988c1af67"
                                     "bf9727aee2f19053"
                                     "640b499e8b47d1984defdc695cc103f5e996da");

Result<std::vector<Packet>> decode_in_pieces(base::ByteView bytes, std::size_t piece) {
    auto decoder = codec();
    std::vector<Packet> decoded;
    for (Bytes buffer; !bytes.empty(); bytes = bytes.subspan(std::min(piece, bytes.size()))) {
        base::append(buffer, bytes.first(std::min(piece, bytes.size())));
        while (auto packet = TRY(decoder.decode(buffer))) {
            decoded.push_back(std::move(*packet));
        }
    }
    return decoded;
}

TEST(ApCodec, WritesTheKnownFramesAndRefusesAnOverlongOneWithoutLosingCount) {
    auto encoder = codec();
    EXPECT_FALSE(encoder.encode({PacketType::Ping, Bytes(65536)}));
    Bytes written;
    for (const auto& packet : packets) {
        base::append(written, encoder.encode(packet).value());
    }
    EXPECT_EQ(written, frames);
}

TEST(ApCodec, ReadsFramesHoweverTheyAreCutAndNoneWithAFlippedBit) {
    for (std::size_t piece = 1; piece <= frames.size(); ++piece) {
        EXPECT_EQ(decode_in_pieces(frames, piece), packets) << piece;
    }
    for (std::size_t bit = 0; bit < frames.size() * 8; ++bit) {
        // Enough follows for any length that the damage may claim.
        auto damaged = base::concat(frames, Bytes(65536));
        damaged[bit / 8] ^= 1 << bit % 8;
        auto decoder = codec();
        const auto intact_frames = bit < 7 * 8 ? 0 : bit < 15 * 8 ? 1 : 2;
        for (int i = 0; i < intact_frames; ++i) {
            ASSERT_TRUE(decoder.decode(damaged));
        }
        EXPECT_EQ(decoder.decode(damaged), fail(Error::unknown("MAC mismatch"))) << bit;
    }
}

} // namespace
} // namespace castora_core
