#pragma once

#include "base/async/notifier.h"
#include "base/handle.h"
#include "castora_core/http_client.h"

#include <curl/curl.h>

namespace castora_core::http {

/// One request and its answer. Destroying it abandons whatever is left of them.
class Transfer {
public:
    explicit Transfer(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
    Transfer(const Transfer&) = delete;
    ~Transfer();

    /// Sends the request and waits for the status and the headers.
    base::Task<base::Result<>> send(HttpRequest request, const HttpSettings& settings);
    base::Task<base::Result<base::Bytes>> read_some();

    int status() const { return status_; }
    const HttpHeaders& headers() const { return headers_; }

    /// For the pool.
    void finish(CURLcode code);

private:
    static std::size_t on_header(char* data, std::size_t, std::size_t size, void* self);
    static std::size_t on_body(char* data, std::size_t, std::size_t size, void* self);

    /// Remembers a failure: an option that did not take, such as a trust setting, must stop the request.
    template <class Value>
    void set(CURLoption option, Value value) {
        configured_ &= curl_easy_setopt(easy_.get(), option, value) == CURLE_OK;
    }
    void configure_connection(const HttpSettings& settings);
    void configure_request(const HttpRequest& request);
    void add_header_line(const std::string& line);
    void take_header_line(std::string_view line);

    std::shared_ptr<Pool> pool_;
    base::Handle<curl_slist, curl_slist_free_all> header_lines_;
    base::Handle<CURL, curl_easy_cleanup> easy_{curl_easy_init()};
    bool configured_ = true;

    /// 0 until the whole head has arrived.
    int status_ = 0;
    HttpHeaders headers_;
    base::Bytes unread_;
    base::Instant last_heard_ = base::now();
    std::optional<base::Result<>> outcome_;
    base::Notifier changed_;
};

} // namespace castora_core::http
