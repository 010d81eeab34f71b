#include "castora_protocol/metadata.pb.h"
#include "listing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <google/protobuf/text_format.h>

namespace castora_metadata {
namespace {

const Account in_sweden{.country = "SE", .catalogue = "premium", .image_url = "https://covers/{file_id}/big"};

Listing track(const std::string& text, const Account& account = in_sweden) {
    castora_protocol::metadata::Track message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString("gid: '0123456789abcdef' " + text, &message));
    return Listing::of_track(base::as_bytes(message.SerializeAsString()), account).value();
}

TEST(Listing, TakesTheFirstPreferredFormatThatIsOffered) {
    using enum Encoding;
    const std::vector<std::pair<int, Encoding>> worst_first{{16, Flac}, {4, Mp3},       {2, OggVorbis}, {3, Mp3},
                                                            {6, Mp3},   {0, OggVorbis}, {5, Mp3},       {1, OggVorbis}};
    std::string files = "file { file_id: 'aac' format: 8 } file { file_id: 'no format' } file { format: 1 }";
    EXPECT_FALSE(track(files).file);
    for (const auto& [format, encoding] : worst_first) {
        const std::string name = std::to_string(format);
        files += fmt::format(" file {{ file_id: '{0}' format: {0} }}", name);
        const AudioFile file = track(files).file.value();
        EXPECT_EQ(file.id, castora_core::FileId::from_raw(base::as_bytes(name)));
        EXPECT_EQ(file.encoding, encoding) << format;
    }
}

TEST(Listing, AppliesRestrictionsToTheAccountsCatalogueAndCountry) {
    const auto playable = [](const std::string& text, const Account& account = in_sweden) {
        return track("file { file_id: 'f' format: 1 } " + text, account).file.has_value();
    };
    const std::vector<std::pair<std::string, bool>> cases{
        {"catalogue_str: 'premium' countries_allowed: 'DESE'", true},
        {"catalogue_str: 'premium' countries_allowed: 'USES'", false},
        {"catalogue_str: 'premium' countries_allowed: ''", false},
        {"catalogue_str: 'premium' countries_forbidden: 'DESE'", false},
        {"catalogue_str: 'premium' countries_forbidden: 'USES'", true},
        {"catalogue_str: 'premium'", true},
        {"catalogue_str: 'free' countries_forbidden: 'SE'", true},
    };
    for (const auto& [restriction, expected] : cases) {
        EXPECT_EQ(playable("restriction { " + restriction + " }"), expected) << restriction;
    }
    EXPECT_TRUE(playable("restriction { catalogue_str: 'premium' countries_allowed: 'SE' }", {.catalogue = "premium"}));
    EXPECT_TRUE(playable("explicit: true"));
    EXPECT_FALSE(playable("explicit: true", {.filter_explicit = true}));
}

TEST(Listing, MakesDoWithSparseMetadata) {
    const Listing listing = track("duration: -5 artist { name: 'Solo' } alternative { gid: 'too short' } "
                                  "album { cover { file_id: '\\xab' width: 64 height: 32 } cover { width: 640 } }");
    EXPECT_EQ(listing.item.duration_ms, 0U);
    EXPECT_THAT(std::get<TrackFields>(listing.item.unique_fields).artists, testing::ElementsAre("Solo"));
    EXPECT_THAT(listing.item.covers,
                testing::ElementsAre(CoverImage{"https://covers/ab" + std::string(38, '0') + "/big", 64, 32}));
    EXPECT_THAT(listing.alternatives, testing::IsEmpty());
    EXPECT_FALSE(Listing::of_track({}, in_sweden));
}

} // namespace
} // namespace castora_metadata
