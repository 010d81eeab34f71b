#include "base/encoding.h"
#include "castora_core/dealer/responder.h"
#include "castora_protocol/social_connect_v2.pb.h"
#include "dealer/protocol.h"
#include "dealer/router.h"

#include <gmock/gmock.h>

namespace castora_core::dealer {
namespace {

using testing::ElementsAre;
using testing::Optional;

std::string envelope(const std::string& command) {
    return R"({"message_id":4294967295,"sent_by_device_id":"phone","extra":1,"extra":2,"command":)" + command + "}";
}

std::string command_json(const std::string& endpoint, const std::string& members) {
    return fmt::format(R"({{"endpoint":"{}","logging_params":{{"command_id":"c"}},{}}})", endpoint, members);
}

template <class T>
T command(const std::string& members) {
    return std::get<T>(Request::parse(envelope(command_json(std::string(T::endpoint), members))).value().command);
}

TEST(DealerRequest, CarriesTheMembersOfItsCommand) {
    const auto play = command<PlayCommand>(R"(
        "context":{"uri":"spotify:album:x","unheard_of":1},"play_origin":{"feature_identifier":"album"},
        "options":{"skip_to":{"track_uid":"u","track_index":2},"seek_to":5,"license":null,"initially_paused":true,
                   "player_options_override":{"shuffling_context":true}})");
    EXPECT_EQ(play.context.uri(), "spotify:album:x");
    EXPECT_EQ(play.play_origin.feature_identifier(), "album");
    EXPECT_EQ(play.options.skip_to.value().track_index, 2U);
    EXPECT_EQ(play.options.seek_to, 5U);
    EXPECT_EQ(play.options.license, std::nullopt);
    EXPECT_TRUE(play.options.player_options_override.value().shuffling_context());
    EXPECT_EQ(play.logging_params.command_id, "c");

    const auto queue =
        command<SetQueueCommand>(R"("next_tracks":[{"uri":"a"},42,{"uri":"b"}],"prev_tracks":[],"queue_revision":"9")");
    ASSERT_EQ(queue.next_tracks.size(), 2U);
    EXPECT_EQ(queue.next_tracks[1].uri(), "b");

    const std::string transfer = R"("options":{"restore_paused":"restore"},"from_device_identifier":"d")";
    EXPECT_TRUE(command<TransferCommand>(transfer + R"(,"data":"CgIIAQ==")")
                    .data.value()
                    .context_player_options()
                    .shuffling_context());
    EXPECT_FALSE(command<TransferCommand>(transfer).data);
}

TEST(DealerRequest, AnUnreadableCommandIsUnknownButABadEnvelopeFails) {
    const std::pair<std::string, std::string> unreadable[] = {
        {"Pause", R"("x":1)"},
        {"play", R"("context":{},"options":{})"},
        {"seek_to", R"("value":1.5,"position":0)"},
        {"seek_to", R"("value":1,"value":2,"position":0)"},
        {"skip_next", R"("track":null)"},
        {"set_options", R"("options":{})"},
        {"set_queue", R"("next_tracks":null,"prev_tracks":[],"queue_revision":"")"},
        {"transfer", R"("options":{},"from_device_identifier":"d","data":"CgIIAQ")"},
        {"transfer", R"("options":{"restore_paused":true},"from_device_identifier":"d")"},
    };
    for (const auto& [endpoint, members] : unreadable) {
        const auto request = Request::parse(envelope(command_json(endpoint, members)));
        EXPECT_EQ(to_string(request.value().command), "endpoint: unknown " + endpoint) << members;
    }
    EXPECT_EQ(to_string(Request::parse(envelope("null")).value().command), "endpoint: unknown ???");

    const std::pair<std::string, std::string> broken[] = {
        {R"({"message_id":1,"sent_by_device_id":""})", "missing field `command`"},
        {R"({"message_id":1,"message_id":1})", "duplicate field `message_id`"},
        {"7", "invalid type: number, expected struct Request"},
        {"{} x", "trailing characters at byte 4"},
        {R"({"message_id":4294967296})", "invalid value for field `message_id`"},
        {envelope(std::string(127, '[') + std::string(127, ']')), "recursion limit exceeded"},
    };
    for (const auto& [json, problem] : broken) {
        EXPECT_EQ(Request::parse(json), base::fail(base::Error::failed_precondition(problem)));
    }
}

base::Result<PayloadValue> payload_of(const std::string& headers, const std::string& payloads) {
    const auto frame =
        fmt::format(R"({{"type":"message","uri":"a/b","headers":{{{}}},"payloads":[{}]}})", headers, payloads);
    return std::get<WebsocketMessage>(TRY(parse_frame(frame))).handle_payload();
}

TEST(DealerMessage, PayloadsAreBase64BytesOrJson) {
    const std::string gzip = R"("Transfer-Encoding":"gzip")";
    const PayloadValue hi = base::Bytes{'h', 'i'};
    EXPECT_EQ(payload_of("", ""), PayloadValue());
    EXPECT_EQ(payload_of("", "[104,105]"), hi);
    EXPECT_EQ(payload_of(R"("transfer-encoding":"gzip")", R"("aGk=")"), hi);
    EXPECT_EQ(payload_of(gzip, R"("H4sIAAAAAAACA8vIBACsKpPYAgAAAA==")"), hi);
    EXPECT_EQ(payload_of(gzip, "[104, 256]"), PayloadValue(JsonText{"[104,256]"}));

    EXPECT_FALSE(payload_of(gzip, R"("H4sIAAAAAAACA8vIBACsKpPY")")) << "cut short";
    EXPECT_FALSE(payload_of("", R"("aGk")"));
    EXPECT_EQ(payload_of("", "1,2").error().message, "payload had more then one value. had 2 values");
}

TEST(DealerMessage, JsonThatIsNotTheMessageIsHandedOn) {
    using socialconnect::SessionUpdate;
    const auto read = [](PayloadValue payload) {
        return Message::try_from_json<SessionUpdate>({"", {}, std::move(payload)});
    };
    EXPECT_EQ(
        std::get<SessionUpdate>(*read(JsonText{R"({"new":1,"session":{"sessionId":"s"}})"})).session().session_id(),
        "s");
    EXPECT_EQ(std::get<JsonText>(*read(JsonText{"7"})).text, "7");
    EXPECT_EQ(read({}).error(), base::Error::unavailable("received unexpected data Empty"));
}

TEST(DealerRouter, APushReachesTheShallowestSubscribersOnItsPath) {
    Router router;
    const auto push = [&](const std::string& uri) {
        router.dispatch(R"({"type":"message","uri":")" + uri + "\"}", {});
    };
    const auto drain = [](base::Receiver<Message>& subscription) {
        std::vector<std::string> uris;
        while (const auto message = subscription.try_recv()) {
            uris.push_back(message->uri);
        }
        return uris;
    };
    auto shallow = router.subscribe({"hm://x//"});
    auto deep = router.subscribe({"hm://x/y"}).value();
    auto twin = router.subscribe({"hm://x/y"}).value();
    auto colons = router.subscribe({"spotify:x:y", "bare/path"}).value();

    for (const auto* uri : {"hm://x/y/1", "hm://xy", "x/y", "spotify:x", "spotify:x:y:z", "x", "bare/path"}) {
        push(uri);
    }
    EXPECT_THAT(drain(*shallow), ElementsAre("hm://x/y/1"));
    EXPECT_THAT(drain(colons), ElementsAre("spotify:x:y:z", "bare/path"));

    shallow = router.subscribe({"x"});
    EXPECT_EQ(shallow.error().message, "The specified uri is invalid");
    push("hm://x/y/finds-the-shallow-one-gone");
    push("hm://x/y/2");
    EXPECT_THAT(drain(deep), ElementsAre("hm://x/y/2"));
    EXPECT_THAT(drain(twin), ElementsAre("hm://x/y/2"));

    EXPECT_TRUE(router.handles("spotify:x"));
    EXPECT_FALSE(router.handles("hm://x/z"));
}

TEST(DealerRouter, HandlersDoNotOverlapAndOneThatIsGoneRepliesFailure) {
    Router router;
    ASSERT_TRUE(router.add_handler("hm://x/y", {}));
    for (const auto* uri : {"hm://x", "hm://x/y", "hm://x/y/z"}) {
        EXPECT_EQ(router.add_handler(uri, {}), base::fail(base::Error::aborted("request was already handled")));
    }

    auto [replies, sent] = base::make_channel<std::string>();
    router.dispatch(
        fmt::format(R"({{"type":"request","message_ident":"hm://x/y","key":"\"","payload":{{"compressed":"{}"}}}})",
                    base::to_base64(base::as_bytes(envelope("null")))),
        replies);
    EXPECT_THAT(sent.try_recv(), Optional(std::string(R"({"key":"\"","payload":{"success":false},"type":"reply"})")));
    EXPECT_FALSE(sent.try_recv());
}

} // namespace
} // namespace castora_core::dealer
