#pragma once

#include "base/async/spawn.h"
#include "base/descriptor.h"
#include "base/handle.h"

#include <chrono>
#include <curl/curl.h>
#include <map>

namespace castora_core::http {

/// A libcurl multi handle with its open connections, driven by the runtime's loop.
class Pool {
public:
    Pool();
    Pool(const Pool&) = delete;
    ~Pool();

    /// The handle's private pointer is its `Transfer`, which is told when it ends.
    bool add(CURL* easy);
    void remove(CURL* easy);

    /// Whether a connection has gone silent, as all do when the network changes. libcurl would go on reusing
    /// one that speaks HTTP/2.
    bool suspect() const { return suspect_; }
    void report_silence() { suspect_ = true; }

private:
    static int on_socket(CURL* easy, curl_socket_t socket, int interest, void* self, void* socket_data);
    static int on_timer(CURLM* multi, long milliseconds, void* self);

    base::Task<> watch(base::Descriptor duplicate, curl_socket_t socket, int event);
    base::Task<> time_out(std::chrono::milliseconds delay);
    void act(curl_socket_t socket, int event);

    base::Handle<CURLM, curl_multi_cleanup> multi_;
    std::map<std::pair<curl_socket_t, int>, base::TaskHandle<>> watches_;
    base::TaskHandle<> timer_;
    bool suspect_ = false;
};

} // namespace castora_core::http
