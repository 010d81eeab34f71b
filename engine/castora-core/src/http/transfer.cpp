#include "http/transfer.h"

#include "base/text.h"
#include "http/pool.h"

namespace castora_core::http {
namespace {

using base::Error;

/// Callers with limits of their own give up long before libcurl would call the transfer stalled.
constexpr std::chrono::seconds suspicious_silence{3};

/// In our own words: failures are classified by the words in them, and libcurl's speak of logins and authorities.
Error transport_error(CURLcode code, bool request_sent) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Error::unavailable("could not connect: dns lookup failed");
    case CURLE_PEER_FAILED_VERIFICATION:
        return Error::unavailable("could not connect: the server's certificate was refused");
    case CURLE_SSL_CACERT_BADFILE:
        return Error::unavailable("could not connect: the trusted certificates cannot be read");
    case CURLE_SSL_CONNECT_ERROR: return Error::unavailable("could not connect: the TLS handshake failed");
    case CURLE_COULDNT_CONNECT: return Error::unavailable("could not connect to the server");
    case CURLE_OPERATION_TIMEDOUT:
        return request_sent ? Error::deadline_exceeded("the connection stalled")
                            : Error::unavailable("could not connect in time");
    case CURLE_PARTIAL_FILE: return Error::data_loss("connection closed before the answer was complete");
    default:
        return {request_sent ? base::ErrorKind::Unknown : base::ErrorKind::Unavailable,
                fmt::format("the connection failed (transport error {})", static_cast<int>(code))};
    }
}

} // namespace

Transfer::~Transfer() {
    if (!outcome_ && base::now() - last_heard_ >= suspicious_silence) {
        pool_->report_silence();
    }
    pool_->remove(easy_.get());
}

base::Task<base::Result<>> Transfer::send(HttpRequest request, const HttpSettings& settings) {
    configure_connection(settings);
    configure_request(request);
    if (!configured_ || !pool_->add(easy_.get())) {
        co_return base::fail(Error::internal("the HTTP client could not be set up"));
    }
    co_await changed_.wait_until([this] { return status_ != 0 || outcome_; });
    co_return status_ != 0 ? base::Result<>() : *outcome_;
}

base::Task<base::Result<base::Bytes>> Transfer::read_some() {
    co_await changed_.wait_until([this] { return !unread_.empty() || outcome_; });
    if (unread_.empty()) {
        CO_TRY(*outcome_);
    }
    co_return std::exchange(unread_, {});
}

void Transfer::finish(CURLcode code) {
    if (code == CURLE_OK && status_ != 0) {
        outcome_.emplace();
    } else {
        curl_off_t ready_after = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &ready_after);
        // libcurl counts a connection that closes inside the head as a success.
        outcome_ = base::fail(transport_error(code == CURLE_OK ? CURLE_PARTIAL_FILE : code, ready_after > 0));
    }
    changed_.notify_all();
}

void Transfer::configure_connection(const HttpSettings& settings) {
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    // Otherwise cancelling waits for a name lookup, on the loop's thread.
    set(CURLOPT_QUICK_EXIT, 1L);
    set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connect_timeout.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stall_timeout.count()));
    // The bundle alone, which libcurl then parses once instead of for every connection.
    set(CURLOPT_CAPATH, nullptr);
    if (settings.ca_file) {
        set(CURLOPT_CAINFO, settings.ca_file->c_str());
    }
    if (settings.proxy || !settings.system_proxy) {
        set(CURLOPT_PROXY, settings.proxy ? settings.proxy->c_str() : "");
        set(CURLOPT_NOPROXY, "");
    }
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void Transfer::configure_request(const HttpRequest& request) {
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method != "GET" || !request.body.empty()) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(CURLOPT_COPYPOSTFIELDS, request.body.empty() ? "" : base::as_text(request.body).data());
    }

    // To libcurl, "name:" means "leave your own out" and "name;" is an empty value.
    for (const auto* name : {"accept", "content-type", "expect"}) {
        if (!request.headers.get(name)) {
            add_header_line(fmt::format("{}:", name));
        }
    }
    for (const auto& [name, value] : request.headers) {
        add_header_line(base::trim(value).empty() ? name + ";" : fmt::format("{}: {}", name, value));
    }
    set(CURLOPT_HTTPHEADER, header_lines_.get());

    set(CURLOPT_PRIVATE, this);
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, this);
}

void Transfer::add_header_line(const std::string& line) {
    header_lines_.reset(curl_slist_append(header_lines_.release(), line.c_str()));
    configured_ &= header_lines_ != nullptr;
}

std::size_t Transfer::on_header(char* data, std::size_t, std::size_t size, void* self) {
    // Lines after the head are trailers.
    if (auto& transfer = *static_cast<Transfer*>(self); transfer.status_ == 0) {
        transfer.take_header_line(base::trim({data, size}));
    }
    return size;
}

void Transfer::take_header_line(std::string_view line) {
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        if (const auto name = line.substr(0, colon); !headers_.get(name)) {
            headers_.set(name, base::trim(line.substr(colon + 1)));
        }
    } else if (line.empty()) {
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200) {
            headers_ = {};
        } else {
            status_ = static_cast<int>(status);
            changed_.notify_all();
        }
    }
}

std::size_t Transfer::on_body(char* data, std::size_t, std::size_t size, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    transfer.last_heard_ = base::now();
    base::append(transfer.unread_, base::as_bytes({data, size}));
    transfer.changed_.notify_all();
    return size;
}

} // namespace castora_core::http
