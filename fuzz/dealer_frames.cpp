// Input: a text frame of the dealer.

#include "castora_core/dealer/responder.h"
#include "castora_protocol/connect.pb.h"
#include "castora_protocol/playlist4_external.pb.h"
#include "castora_protocol/social_connect_v2.pb.h"
#include "dealer/protocol.h"
#include "dealer/router.h"
#include "support/harness.h"
#include "support/silent_log.h"

using namespace castora_core::dealer;
using namespace castora_protocol;

// Dispatches one frame through a Router that has one subscription and one request handler, then
// looks at what came out of the three channels. A push is decoded as several message types, whose
// results don't matter. A request has to be answered under its own key. Everything is read with
// try_recv, so a frame that leads to nothing ends the run without waiting.
void fuzz::exercise(Input input) {
    log_silently();
    const auto frame = base::as_text(input);
    Router router;
    auto pushes = router.subscribe({"hm://connect-state/"}).value();
    auto [handler, requests] = base::make_channel<PendingRequest>();
    router.add_handler("hm://connect-state/v1/player/command", std::move(handler)).value();
    auto [reply_sender, replies] = base::make_channel<std::string>();

    router.dispatch(frame, reply_sender);

    if (const auto push = pushes.try_recv()) {
        require(router.handles(push->uri), "a push goes only where it was asked for");
        std::ignore = Message::from_raw<connect::ClusterUpdate>(*push);
        std::ignore = Message::from_raw<playlist4_external::PlaylistModificationInfo>(*push);
        std::ignore = Message::try_from_json<social_connect_v2::SessionUpdate>(*push);
    }
    // Dropping a request answers it.
    const bool handed_on = requests.try_recv().has_value();
    // Read only now because the request taken above was a temporary, whose destruction puts the
    // answer into this channel.
    const auto reply = replies.try_recv();
    // The rule runs one way: a reply may also come when no request reached the handler.
    require(reply || !handed_on, "a request is answered");
    if (reply) {
        const auto key = std::get<WebsocketRequest>(parse_frame(frame).value()).key;
        require(base::parse_json(*reply).value().at("key") == key, "a reply names its request");
    }
    require(!pushes.try_recv() && !replies.try_recv(), "nothing is delivered twice");
}
