#include "base/json.h"
#include "base/log.h"
#include "castora_core/session.h"
#include "castora_core/spclient.h"
#include "castora_protocol/autoplay_context_request.pb.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/connect.pb.h"
#include "castora_protocol/context.pb.h"
#include "castora_protocol/extended_metadata.pb.h"
#include "http/url.h"

namespace castora_core {
namespace {

using base::Task;
using castora_protocol::extended_metadata::BatchedEntityRequest;
using castora_protocol::extended_metadata::BatchedExtensionResponse;

constexpr base::Logger logger{"castora_core::spclient"};

constexpr SpClientOptions bare_query{.add_product_and_country = false, .add_salt = false};

// Far above the largest answers of their kinds: a context page of 10,000 tracks is a few MB, and a cluster or one
// item's metadata a few hundred kB at most. Storage resolution and the rest keep the client's small default.
constexpr std::size_t context_limit = std::size_t{16} << 20;
constexpr std::size_t cluster_limit = std::size_t{4} << 20;
constexpr std::size_t metadata_limit = std::size_t{4} << 20;

HttpRequest device_request(const Session& session, std::string method, std::string_view suffix = "") {
    return {std::move(method), fmt::format("/connect-state/v1/devices/{}{}", session.device_id(), suffix)};
}

HttpRequest device_update(const Session& session, std::string_view suffix = "") {
    auto request = device_request(session, "PUT", suffix);
    request.headers.set("x-spotify-connection-id", session.connection_id());
    return request;
}

base::Bytes transfer_body(const dealer::TransferOptions& options) {
    auto members = base::Json::object();
    for (const auto& [key, value] : {std::pair("restore_paused", options.restore_paused),
                                     {"restore_position", options.restore_position},
                                     {"restore_track", options.restore_track},
                                     {"retain_session", options.retain_session}}) {
        if (value) {
            members[key] = *value;
        }
    }
    return base::to_bytes(base::as_bytes(base::to_text({{"transfer_options", members}})));
}

/// Servers resolve dot segments, some of them after decoding escapes.
bool stays_in_path(std::string_view uri) {
    const auto path = http::percent_decoded(uri.substr(0, uri.find('?')));
    const auto is_dot_segment = [](std::string_view segment) { return segment == "." || segment == ".."; };
    return !uri.contains('#') && std::ranges::none_of(base::split(path, '/'), is_dot_segment);
}

Task<Result<SpClient::Context>> as_context(SpClient::Body answer) {
    const auto body = CO_TRY(co_await std::move(answer));
    const auto text = base::as_text(body);
    if (!base::is_utf8(text)) {
        co_return fail(Error::failed_precondition("invalid utf-8 sequence"));
    }
    if (text.empty()) {
        co_return fail(Error::failed_precondition("expected data but received none"));
    }
    auto context = castora_protocol::parse_from_json<SpClient::Context>(text, castora_protocol::UnknownMembers::Refuse);
    if (!context) {
        logger.trace("failed parsing context: {}", text);
    }
    co_return context;
}

Task<Result<BatchedExtensionResponse>> as_extensions(SpClient::Body answer) {
    const auto body = CO_TRY(co_await std::move(answer));
    co_return castora_protocol::parse_from_bytes<BatchedExtensionResponse>(body);
}

Result<base::Bytes> last_entity(const BatchedExtensionResponse& response) {
    const auto expected_entry = [](const std::string& list) {
        return fail(Error::failed_precondition("expected an entry to exist in " + list));
    };
    if (response.extended_metadata().empty()) {
        return expected_entry("extended_metadata");
    }
    const auto& entities = response.extended_metadata().rbegin()->extension_data();
    if (entities.empty()) {
        return expected_entry("extension_data");
    }
    const auto& entity = *entities.rbegin();
    if (!entity.has_extension_data()) {
        return expected_entry("data");
    }
    return base::to_bytes(base::as_bytes(entity.extension_data().value()));
}

} // namespace

SpClient::Body SpClient::put_connect_state_request(const castora_protocol::connect::PutStateRequest& state) {
    auto request = device_update(session());
    request.answer_limit = cluster_limit;
    return request_with_protobuf(std::move(request), state);
}

SpClient::Body SpClient::put_connect_state_inactive(bool notify) {
    return request_with_options(device_update(session(), fmt::format("/inactive?notify={}", notify)));
}

SpClient::Body SpClient::delete_connect_state_request() {
    return request_with_options(device_request(session(), "DELETE"));
}

SpClient::Body SpClient::transfer(std::string_view from, std::string_view to,
                                  const std::optional<TransferRequest>& request) {
    return request_with_options({.method = "POST",
                                 .url = fmt::format("/connect-state/v1/connect/transfer/from/{}/to/{}", from, to),
                                 .body = request ? transfer_body(request->transfer_options) : base::Bytes()},
                                bare_query);
}

Task<Result<SpClient::Context>> SpClient::get_context(std::string uri) {
    if (!stays_in_path(uri)) {
        co_return fail(Error::invalid_argument("a context URI must hold no dot segment and no \"#\""));
    }
    co_return co_await as_context(request_with_options(
        {.method = "GET", .url = "/context-resolve/v1/" + uri, .answer_limit = context_limit}, bare_query));
}

Task<Result<SpClient::Context>>
SpClient::get_autoplay_context(const castora_protocol::autoplay_context_request::AutoplayContextRequest& request) {
    return as_context(request_with_protobuf(
        {.method = "POST", .url = "/context-resolve/v1/autoplay", .answer_limit = context_limit}, request, bare_query));
}

Task<Result<BatchedExtensionResponse>> SpClient::get_extended_metadata(const BatchedEntityRequest& request) {
    return as_extensions(request_with_protobuf(
        {.method = "POST", .url = "/extended-metadata/v0/extended-metadata", .answer_limit = metadata_limit}, request));
}

SpClient::Body SpClient::get_metadata(ExtensionKind kind, SpotifyUri uri) {
    BatchedEntityRequest batch;
    auto& entity = *batch.add_entity_request();
    entity.set_entity_uri(uri.to_uri());
    entity.add_query()->set_extension_kind(std::to_underlying(kind));
    const auto response = CO_TRY(co_await get_extended_metadata(batch));
    co_return last_entity(response);
}

SpClient::Body SpClient::get_audio_storage(const FileId& file) {
    return request_with_options({"GET", "/storage-resolve/files/audio/interactive/" + file.to_base16()});
}

Task<Result<HttpResponse>> SpClient::stream_from_cdn(std::string url, std::uint64_t offset, std::uint64_t length,
                                                     bool background) {
    const Session owner = session();
    const auto range = fmt::format("bytes={}-{}", offset, offset + length - 1);
    co_return co_await owner.http_client().request_stream(
        {.url = std::move(url), .headers = {{"range", range}}, .background = background});
}

} // namespace castora_core
