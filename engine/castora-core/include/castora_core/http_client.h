#pragma once

#include "base/async/runtime.h"
#include "base/bytes.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace castora_core {

namespace http {
class Pool;
class RateLimiter;
class Transfer;
} // namespace http

/// One value for each name. Names match without regard to case.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<std::string_view, std::string_view>> headers);

    void set(std::string_view name, std::string_view value);
    std::optional<std::string_view> get(std::string_view name) const;

    /// Pairs of lower-case name and value.
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

private:
    std::map<std::string, std::string> values_;
};

/// Far above what the small answers of a service hold: tokens, addresses, acknowledgements.
constexpr std::size_t default_answer_limit = std::size_t{1} << 20;

struct HttpRequest {
    std::string method = "GET";
    std::string url{};
    HttpHeaders headers{};
    base::Bytes body{};
    /// The most of the answer's body that `HttpClient::request_body` holds. A longer answer fails the request.
    std::size_t answer_limit = default_answer_limit;
    /// Nobody waits for it: it goes over connections of its own, so that it never holds one that is wanted by a
    /// request that someone does wait for, which would then have to open a new one and wait for its handshakes.
    bool background = false;
};

/// An answer whose body may still be arriving. Destroying it cancels the download.
class HttpResponse {
public:
    explicit HttpResponse(std::shared_ptr<http::Transfer> transfer) : transfer_(std::move(transfer)) {}

    int status() const;
    const HttpHeaders& headers() const;

    /// Waits for more of the body; empty at its end. What arrived before a failure comes before the error.
    base::Task<base::Result<base::Bytes>> read_some();
    /// The rest of the body, unless it is longer than `limit`: then ResourceExhausted, as soon as that shows.
    base::Task<base::Result<base::Bytes>> read_all(std::size_t limit);

private:
    std::shared_ptr<http::Transfer> transfer_;
};

struct HttpSettings {
    std::optional<std::string> proxy{};
    /// Without `proxy`: whether the environment's proxy variables count.
    bool system_proxy = false;
    /// Trusted in place of the system's store.
    std::optional<std::filesystem::path> ca_file{};
    /// These two pass in real time. The first covers lookup, TCP and TLS.
    std::chrono::seconds connect_timeout{10};
    std::chrono::seconds stall_timeout{30};
};

/// HTTP/1.1 and HTTP/2 over pooled connections, for the runtime's thread. Speaks only http and https, follows no
/// redirect, and sends no header but the caller's, the user agent and those that frame the request.
///
/// A connection that cannot be made is Unavailable and a stalled one DeadlineExceeded. No error quotes the URL.
/// The client must outlive the tasks it returns; answers may outlive the client.
class HttpClient {
public:
    explicit HttpClient(HttpSettings settings);
    ~HttpClient();

    /// Sends the request once, within the rate limit of its domain, and returns the answer whatever its status.
    base::Task<base::Result<HttpResponse>> request_stream(HttpRequest request);
    /// Also waits out short 429 answers, and makes every status outside 2xx an error.
    base::Task<base::Result<HttpResponse>> request(HttpRequest request);
    /// Also reads the body, up to the request's `answer_limit`.
    base::Task<base::Result<base::Bytes>> request_body(HttpRequest request);

    /// The wait that a 429 answer asks for, if it is usable and at most 10 s.
    static std::optional<std::chrono::milliseconds> get_retry_after(const HttpHeaders& headers);
    /// "Response status code: 404 Not Found", with the kind that the status stands for.
    static base::Error status_error(int status);

private:
    HttpSettings settings_;
    std::unique_ptr<http::RateLimiter> rate_limiter_;
    std::shared_ptr<http::Pool> pool_;
    std::shared_ptr<http::Pool> background_pool_;
};

} // namespace castora_core
