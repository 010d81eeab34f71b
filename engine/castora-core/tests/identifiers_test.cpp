#include "castora_core/date.h"
#include "castora_core/file_id.h"
#include "castora_core/spotify_uri.h"
#include "castora_protocol/metadata.pb.h"

#include <gtest/gtest.h>

namespace castora_core {
namespace {

namespace metadata = castora_protocol::metadata;
using Texts = std::vector<std::pair<std::string, std::string>>;

const std::string id = "0296TIIbB3uagNRWFzq4fL";

TEST(SpotifyId, SpansExactly128Bits) {
    for (const auto& [text, hex] : Texts{{id, "0123456789abcdef0fedcba987654321"},
                                         {std::string(22, '0'), std::string(32, '0')},
                                         {"7N42dgm5tFLK9N8MT7fHC7", std::string(32, 'f')}}) {
        EXPECT_EQ(base::to_hex(SpotifyId::from_base62(text).value().to_raw()), hex);
        EXPECT_EQ(SpotifyId::from_raw(*base::from_hex(hex)).value().to_base62(), text);
    }
    EXPECT_FALSE(SpotifyId::from_base62("7N42dgm5tFLK9N8MT7fHC8"));
    EXPECT_FALSE(SpotifyId::from_raw(base::Bytes(15)));
}

TEST(FileId, PadsShortInputAndDropsLongInput) {
    EXPECT_EQ(FileId::from_raw(base::Bytes(16, 0xab)).to_base16(), "abababababababababababababababab00000000");
    EXPECT_EQ(FileId::from_raw(base::Bytes(21, 0xab)), FileId());
}

TEST(SpotifyUri, IsWrittenBackOrRefused) {
    for (const auto& [text, outcome] : Texts{
             {"spotify:show:" + id + ":more", "spotify:show:" + id},
             {"spotify:user:alice:playlist:" + id, "spotify:user:alice:playlist:" + id},
             {"spotify:user:alice:track:" + id, "spotify:track:" + id},
             {"spotify:local:A:B::215", "spotify:local:A:B::215"},
             {"spotify:concert:abc", "spotify:unknown:abc"},
             {"spotify:track:" + id + "0", "ID cannot be parsed"},
             {"spotify:track:" + id.substr(1) + "-", "ID cannot be parsed"},
             {"spotify:track:", "ID cannot be parsed"},
             {"spotify:track", "not a valid Spotify URI"},
             {"spotify", "not a valid Spotify URI"},
             {"spotify:user", "not a valid Spotify URI"},
             {"spotify:user:alice", "not a valid Spotify URI"},
             {"spotify:local:A:B:C", "not a valid Spotify URI"},
             {"spotify:local:A:B:C:x", "not a valid Spotify URI"},
             {"Spotify:track:" + id, "URI does not belong to Spotify"},
             {"", "URI does not belong to Spotify"},
         }) {
        const auto uri = SpotifyUri::from_uri(text);
        EXPECT_EQ(uri ? uri->to_uri() : uri.error().message, outcome) << text;
    }
    EXPECT_EQ(SpotifyUri::from_uri("spotify:local:A:B:C:1")->id().error().message, "not a valid Spotify ID");
}

TEST(SpotifyUri, FromMetadataNeedsAnIdAndEqualsTheParsedOne) {
    metadata::Episode episode;
    EXPECT_FALSE(SpotifyUri::try_from(episode));
    episode.set_gid(std::string(base::as_text(SpotifyId::from_base62(id)->to_raw())));
    EXPECT_EQ(SpotifyUri::try_from(episode), SpotifyUri::from_uri("spotify:user:bob:episode:" + id));
}

TEST(Date, ReadsEveryIso8601Form) {
    constexpr std::int64_t noon = 1'714'564'800'000;
    for (const auto& [text, timestamp] : std::vector<std::pair<std::string, std::int64_t>>{
             {"2024-05-01T12:30:15.25Z", noon + 1'815'250},
             {"20240501T123015,25Z", noon + 1'815'250},
             {"2024-W18-3T14+02", noon},
             {"2024W183T0630-0530", noon},
             {"2024-122T11.5-00:30", noon},
             {"+002024-05-01T12:00Z", noon},
             {"2020-W01-1T00Z", 1'577'664'000'000},
             {"2017-01-01T00:59:60+01:00", 1'483'228'799'999},
         }) {
        EXPECT_EQ(Date::from_iso8601(text).value_or(Date()).as_timestamp_ms(), timestamp) << text;
    }
    EXPECT_EQ(Date::from_iso8601("2024W183T0630-0530"), Date::from_timestamp_ms(noon));
    EXPECT_EQ(Date::from_iso8601("2024W183T0630-0530")->offset().count(), -330);
    for (const auto* text : {"", "2024-05-01", "2024-05-01T12:00", "2024-05-01T12:00Zx", "2024-13-01T12Z",
                             "2023-02-29T12Z", "2023-366T12Z", "2024-W53-1T12Z", "2024-05-01T24Z", "2024-0501T12Z",
                             "2024-05-01T12:00:60Z", "2024-05-01T12.Z", "+010000-01-01T00Z"}) {
        EXPECT_FALSE(Date::from_iso8601(text)) << text;
    }
}

TEST(Date, KeepsToItsRange) {
    EXPECT_EQ(Date::from_timestamp_ms(-1), Date::from_iso8601("1969-12-31T23:59:59.999Z"));
    EXPECT_TRUE(Date::from_timestamp_ms(253'402'300'799'999));
    EXPECT_TRUE(Date::from_timestamp_ms(-377'705'116'800'000));
    for (const auto timestamp : {253'402'300'800'000, -377'705'116'800'001, INT64_MAX, INT64_MIN}) {
        EXPECT_EQ(Date::from_timestamp_ms(timestamp).error(), Error::out_of_range("timestamp was not in range"));
    }

    metadata::Date release;
    release.set_year(2023);
    EXPECT_EQ(Date::try_from(release), Date::from_iso8601("2023-01-01T00Z"));
    release.set_month(2);
    release.set_day(29);
    EXPECT_EQ(Date::try_from(release).error().message, "day was not in range");
    release.set_year(65536 + 2024);
    EXPECT_EQ(Date::try_from(release).error().message, "year was not in range");
}

} // namespace
} // namespace castora_core
