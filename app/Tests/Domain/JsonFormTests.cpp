/*
 * Compares domain values and remembered routes with literal JSON in both directions. expectForm()
 * does the round trips through Json::Coding; the other tests cover refused input, the flat form of
 * PersistedRoute and how it is matched with a current route.
 */
#include "Contracts/PersistedRoute.h"
#include "Domain/JsonCoding.h"
#include "Support/Json.h"
#include "Support/Printing.h"

namespace larkmoor {

namespace {

// Encodes, decodes and encodes again, so a field that is lost on reading shows up in the second
// comparison.
template <typename Value>
void expectForm(const Value& value, const char* text) {
    EXPECT_EQ(Json::Coding<Value>::encode(value), json(text));
    const auto decoded = Json::Coding<Value>::decode(json(text));
    ASSERT_TRUE(decoded) << text;
    // Compared as JSON, because a receiver's equality ignores most of its fields.
    EXPECT_EQ(Json::Coding<Value>::encode(*decoded), json(text));
}

// A route is an object with its case name as the one key and the payload under "_0".
// RouteUnavailableReason takes the same shape with an empty object, while TransportState and
// VolumeKeyModifier are bare strings.
TEST(JsonCoding, WritesAndReadsEachForm) {
    expectForm(OutputRoute(), R"({"unselected": {}})");
    // The type is spelled out because deduction would pick the device's own type and not the route
    // that holds it.
    expectForm<OutputRoute>(
        LocalAudioDevice{"u", "n", AudioTransport::virtual_, 2},
        R"({"localDevice": {"_0": {"uid": "u", "name": "n", "transport": "virtual", "outputChannelCount": 2}}})");
    // The receiver's empty third field is left out of the object, not written as null.
    expectForm<OutputRoute>(AirPlayReceiver{"s", "n", {}, {"m"}},
                            R"({"airPlay": {"_0": {"serviceName": "s", "name": "n", "memberHosts": ["m"]}}})");
    expectForm(RouteUnavailableReason::airPlayAccessRestricted, R"({"airPlayAccessRestricted": {}})");
    // 1us is written as 1000, a count of nanoseconds. The empty artist list stays as [], but the
    // empty field after it is left out.
    expectForm(TrackMetadata{"i", "t", {}, {}, 1us, QUrl("https://a/b")},
               R"({"spotifyID": "i", "title": "t", "artists": [], "duration": 1000, "artworkURL": "https://a/b"})");
    expectForm(AudioStreamFormat::castoraDefault,
               R"({"sampleFormat": "int16Interleaved", "sampleRate": 44100, "channelCount": 2})");
    expectForm(TransportState::priming, R"("priming")");
    expectForm(VolumeKeyModifier::commandControl, R"("commandControl")");
}

TEST(JsonCoding, RefusesWhatIsAmbiguousMissingOrMistyped) {
    using Routes = Json::Coding<OutputRoute>;
    // An unknown key beside a known one is ignored; the error below is about having no known key
    // or two of them.
    EXPECT_EQ(Routes::decode(json(R"({"unselected": {}, "future": 1})")), OutputRoute());
    for (const char* text : {"{}", R"({"localDevice": {}, "airPlay": {}})"}) {
        EXPECT_EQ(Routes::decode(json(text)), std::unexpected("Invalid number of keys found, expected one."));
    }
    // In turn: a payload that is no object, a missing list, a list with an element of the wrong
    // type, and a transport name that isn't recognised.
    for (const char* text : {
             R"({"unselected": 1})",
             R"({"airPlay": {"_0": {"serviceName": "s", "name": "n"}}})",
             R"({"airPlay": {"_0": {"serviceName": "s", "name": "n", "memberHosts": [1]}}})",
             R"({"localDevice": {"_0": {"uid": "u", "name": "n", "transport": "USB", "outputChannelCount": 2}}})",
         }) {
        EXPECT_FALSE(Routes::decode(json(text))) << text;
    }
}

TEST(PersistedRoute, KeepsItsStoredForm) {
    const std::pair<PersistedRoute, const char*> forms[] = {
        {PersistedRoute::local("u", "n"), R"({"kind": "localDevice", "deviceUID": "u", "lastKnownName": "n"})"},
        {PersistedRoute::airPlay("s", "n"), R"({"kind": "airPlay", "serviceName": "s", "lastKnownName": "n"})"},
    };
    for (const auto& [route, text] : forms) {
        EXPECT_EQ(QJsonValue(route.toJson()), json(text));
        EXPECT_EQ(PersistedRoute::fromJson(json(text)), route);
    }
    // An entry without a kind is read as a local device.
    EXPECT_EQ(PersistedRoute::fromJson(json(R"({"deviceUID": "u", "lastKnownName": "n"})")), forms[0].first);
    // An AirPlay entry needs its serviceName and doesn't fall back on deviceUID. An unknown kind
    // is refused even with both identifiers present, and the name is required.
    for (const char* text : {
             R"({"kind": "airPlay", "deviceUID": "u", "lastKnownName": "n"})",
             R"({"kind": "other", "deviceUID": "u", "serviceName": "s", "lastKnownName": "n"})",
             R"({"deviceUID": "u"})",
             "[]",
         }) {
        EXPECT_FALSE(PersistedRoute::fromJson(json(text))) << text;
    }
}

TEST(PersistedRoute, MatchesByKindIdentifierAndName) {
    const auto remembered = PersistedRoute::airPlay("s", "n");
    // The address plays no part: the remembered route has none and still matches. The local device
    // further down has the same two strings and fails by its kind alone.
    EXPECT_TRUE(remembered.matches(AirPlayReceiver{"s", "n", "10.0.0.2", {}}));
    EXPECT_FALSE(remembered.matches(AirPlayReceiver{"s", "renamed", {}, {}}));
    EXPECT_FALSE(remembered.matches(LocalAudioDevice{"s", "n"}));
    EXPECT_FALSE(remembered.matches(OutputRoute()));
}

} // namespace

} // namespace larkmoor
