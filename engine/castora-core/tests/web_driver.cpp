// Lets a system test call the web services and the dealer.

#include "base/async/select.h"
#include "base/async/spawn.h"
#include "base/json.h"
#include "base/log.h"
#include "castora_core/cdn_url.h"
#include "castora_core/dealer/manager.h"
#include "castora_core/dealer/responder.h"
#include "castora_core/login5.h"
#include "castora_core/spclient.h"
#include "castora_protocol/connect.pb.h"
#include "dealer/web_socket.h"
#include "driver.h"

namespace {

using namespace castora_core;
using base::Json;
using base::Result;
using base::Task;
using driver::Outcome;
using driver::print;
using driver::text;

Outcome as_text(Task<Result<base::Bytes>> body) {
    const auto bytes = CO_TRY(co_await std::move(body));
    co_return Json(base::as_text(bytes));
}

Outcome as_uri(Task<Result<SpClient::Context>> context) {
    co_return Json(CO_TRY(co_await std::move(context)).uri());
}

Task<> report_volumes(dealer::TypedSubscription<castora_protocol::connect::SetVolumeCommand> volumes) {
    while (const auto volume = co_await volumes.recv()) {
        print({{"event", *volume ? fmt::format("volume {}", (*volume)->volume()) : volume->error().to_string()}});
    }
    print({{"event", "end"}});
}

/// The sender's name says how to reply.
Task<> answer_commands(base::Receiver<dealer::PendingRequest> requests) {
    const std::map<std::string, dealer::Reply> replies{
        {"phone", dealer::Reply::Success}, {"refused", dealer::Reply::Failure}, {"ignored", dealer::Reply::Unanswered}};
    while (auto pending = co_await requests.recv()) {
        print({{"event", to_string(pending->request.command)}});
        if (const auto reply = replies.find(pending->request.sent_by_device_id); reply != replies.end()) {
            pending->responder.send_reply(reply->second);
        }
    }
}

Outcome fetch(Json call, HttpSettings settings) {
    settings.proxy = base::optional_member<std::string>(call, "proxy").value();
    settings.connect_timeout = std::chrono::seconds(call.value("connect_timeout", 10));
    settings.stall_timeout = std::chrono::seconds(call.value("stall_timeout", 30));
    HttpClient client(settings);
    co_return co_await as_text(client.request_body({.url = text(call, "url"), .headers = {{"User-Agent", "mine"}}}));
}

Outcome download(Session session, Json call) {
    auto response = CO_TRY(co_await session.spclient().stream_from_cdn(
        text(call, "url"), call.at("offset").get<std::uint64_t>(), call.at("length").get<std::uint64_t>()));
    const auto body =
        CO_TRY(co_await (call.contains("abandon") ? response.read_some() : response.read_all(default_answer_limit)));
    co_return Json::array(
        {response.status(), response.headers().get("content-range").value_or(""), base::as_text(body)});
}

Outcome first_message(Json call, std::optional<std::filesystem::path> ca_file) {
    auto socket = CO_TRY(co_await dealer::WebSocket::connect(
        {text(call, "url"), base::optional_member<std::string>(call, "proxy").value(), std::move(ca_file)}));
    const auto frame = CO_TRY(co_await socket.read(1000));
    CO_TRY(co_await socket.close());
    co_return Json(frame.text);
}

Outcome call_dealer(Session session, std::string op) {
    auto& dealer = session.dealer();
    if (op == "dealer_register") {
        const auto decode = dealer::Message::from_raw<castora_protocol::connect::SetVolumeCommand>;
        auto volumes = CO_TRY(dealer.listen_for("hm://connect-state/v1/connect/volume", decode));
        auto commands = CO_TRY(dealer.handle_for("hm://connect-state/v1/player/command"));
        base::spawn(report_volumes(std::move(volumes))).detach();
        base::spawn(answer_commands(std::move(commands))).detach();
    } else if (op == "dealer_start") {
        CO_TRY(co_await dealer.start());
    } else if (op == "dealer_close") {
        co_await dealer.close();
    } else if (op == "dealer_probe") {
        dealer.probe();
    }
    co_return Json(dealer.is_connected());
}

Outcome call_web_api(Session session, std::string op, Json call) {
    auto& api = session.spclient();
    if (op == "put_state") {
        castora_protocol::connect::PutStateRequest state;
        state.set_is_active(true);
        co_return co_await as_text(api.put_connect_state_request(state));
    }
    if (op == "put_inactive") {
        co_return co_await as_text(api.put_connect_state_inactive(false));
    }
    if (op == "delete_state") {
        co_return co_await as_text(api.delete_connect_state_request());
    }
    if (op == "transfer") {
        const TransferRequest request{{.restore_paused = "pause", .retain_session = "\"kept\""}};
        co_return co_await as_text(
            api.transfer("a", "b", call.contains("options") ? std::optional(request) : std::nullopt));
    }
    if (op == "context") {
        co_return co_await as_uri(api.get_context(text(call, "uri")));
    }
    if (op == "metadata") {
        co_return co_await as_text(
            api.get_metadata(ExtensionKind::Track, CO_TRY(SpotifyUri::from_uri(text(call, "uri")))));
    }
    if (op == "cdn_urls") {
        const auto name = text(call, "file");
        const auto resolved = CO_TRY(co_await CdnUrl::resolve(session, FileId::from_raw(base::as_bytes(name))));
        co_return Json(CO_TRY(resolved.try_get_urls()));
    }
    base::panic("no such call");
}

Outcome perform(Session session, Json call) {
    const auto op = text(call, "op");
    if (op == "fetch") {
        co_return co_await fetch(call, {.ca_file = session.config().service.ca_file});
    }
    if (op == "sign_in") {
        session.set_username(text(call, "username"));
        session.set_auth_data(call.at("credentials").get<base::Bytes>());
        co_return Json();
    }
    if (op == "connect") {
        const Credentials stored{session.username(), AuthenticationType::StoredSpotifyCredentials, session.auth_data()};
        CO_TRY(co_await session.connect(stored, false));
        co_return Json();
    }
    if (op == "country") {
        co_return Json(session.country());
    }
    if (op == "set_connection_id") {
        session.set_connection_id(text(call, "value"));
        co_return Json();
    }
    if (op == "client_token") {
        co_return Json(CO_TRY(co_await session.spclient().client_token()));
    }
    if (op == "auth_token") {
        co_return Json(CO_TRY(co_await session.login5().auth_token()).access_token);
    }
    if (op == "download") {
        const std::chrono::seconds limit(call.value("limit", 3600));
        co_return (co_await base::timeout(limit, download(session, call))).value_or(Json("given up"));
    }
    if (op == "web_socket") {
        co_return co_await first_message(call, session.config().service.ca_file);
    }
    co_return co_await (op.starts_with("dealer_") ? call_dealer(session, op) : call_web_api(session, op, call));
}

} // namespace

int main() {
    driver::run(perform);
}
