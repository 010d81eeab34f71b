#pragma once

#include "castora_core/component.h"
#include "castora_core/dealer/transfer_options.h"
#include "castora_core/file_id.h"
#include "castora_core/http_client.h"
#include "castora_core/spotify_uri.h"
#include "castora_core/token.h"

namespace castora_protocol::autoplay_context_request {
class AutoplayContextRequest;
}
namespace castora_protocol::connect {
class PutStateRequest;
}
namespace castora_protocol::extended_metadata {
class BatchedEntityRequest;
class BatchedExtensionResponse;
} // namespace castora_protocol::extended_metadata
namespace google::protobuf {
class Message;
}
namespace spotify::player::proto {
class Context;
}

namespace castora_core {

enum class ExtensionKind { Track = 10, Episode = 12 };

struct TransferRequest {
    dealer::TransferOptions transfer_options{};
};

/// What is appended to a request's query.
struct SpClientOptions {
    bool add_product_and_country = true;
    /// A random number that defeats caches.
    bool add_salt = true;
};

/// The web API. Requests carry the access token and the client token, and are tried up to ten times while the
/// service is unavailable or too slow, on another server after every third try.
///
/// Messages are encoded during the call, so they need not outlive the task that it returns.
class SpClient : public Component {
public:
    using Body = base::Task<base::Result<base::Bytes>>;
    using Context = spotify::player::proto::Context;

    explicit SpClient(SessionWeak session);

    /// What identifies this installation to the services: the cached token while it is valid, otherwise a new one.
    base::Task<base::Result<std::string>> client_token();

    /// Answers with an encoded `Cluster`.
    Body put_connect_state_request(const castora_protocol::connect::PutStateRequest& state);
    Body put_connect_state_inactive(bool notify);
    Body delete_connect_state_request();
    Body transfer(std::string_view from, std::string_view to, const std::optional<TransferRequest>& request);

    /// Refuses a URI that would lead to another endpoint.
    base::Task<base::Result<Context>> get_context(std::string uri);
    base::Task<base::Result<Context>>
    get_autoplay_context(const castora_protocol::autoplay_context_request::AutoplayContextRequest& request);

    base::Task<base::Result<castora_protocol::extended_metadata::BatchedExtensionResponse>>
    get_extended_metadata(const castora_protocol::extended_metadata::BatchedEntityRequest& request);
    /// Answers with an encoded `Track` or `Episode`.
    Body get_metadata(ExtensionKind kind, SpotifyUri uri);
    /// Answers with an encoded `StorageResolveResponse`.
    Body get_audio_storage(const FileId& file);

    /// Asks for `length` bytes, at least one. Sends no credentials, and leaves the status and retries to the caller.
    /// A `background` request is one that nobody waits for, as `HttpRequest` has it.
    base::Task<base::Result<HttpResponse>> stream_from_cdn(std::string url, std::uint64_t offset, std::uint64_t length,
                                                           bool background = false);

private:
    /// The request's `url` is the endpoint: a path, perhaps with a query.
    Body request_with_options(HttpRequest request, SpClientOptions options = {});
    Body request_with_protobuf(HttpRequest request, const google::protobuf::Message& message,
                               SpClientOptions options = {});
    base::Task<base::Result<>> authorize(HttpHeaders& headers);
    base::Task<base::Result<std::string>> get_accesspoint();

    /// "host:port".
    std::optional<std::string> accesspoint_;
    std::optional<Token> client_token_;
};

} // namespace castora_core
