#include "http/pool.h"

#include "base/async/asio.h"
#include "http/transfer.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fcntl.h>

namespace castora_core::http {

Pool::Pool() {
    [[maybe_unused]] static const auto initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_.reset(curl_multi_init());
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &on_socket);
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &on_timer);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
    // The default follows the number of running transfers, and so would close idle connections at once.
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 16L);
    // libcurl 7.88 can lose the end of a stream that shares its HTTP/2 connection, which then stalls.
    // That happens under its own curl_multi_perform loop too.
    curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
}

Pool::~Pool() {
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, nullptr);
}

bool Pool::add(CURL* easy) {
    return curl_multi_add_handle(multi_.get(), easy) == CURLM_OK;
}

void Pool::remove(CURL* easy) {
    curl_multi_remove_handle(multi_.get(), easy);
}

int Pool::on_socket(CURL*, curl_socket_t socket, int interest, void* self, void*) {
    auto& pool = *static_cast<Pool*>(self);
    for (const auto [poll, event] : {std::pair(CURL_POLL_IN, CURL_CSELECT_IN), {CURL_POLL_OUT, CURL_CSELECT_OUT}}) {
        if ((interest & poll) == 0) {
            pool.watches_.erase({socket, event});
        } else if (auto& watch = pool.watches_[{socket, event}]; !watch.running()) {
            // Asio closes the descriptor that it watches, and watches each only once.
            base::Descriptor duplicate(::fcntl(socket, F_DUPFD_CLOEXEC, 0));
            watch = base::spawn(pool.watch(std::move(duplicate), socket, event));
        }
    }
    return 0;
}

int Pool::on_timer(CURLM*, long milliseconds, void* self) {
    auto& pool = *static_cast<Pool*>(self);
    pool.timer_ =
        milliseconds < 0 ? base::TaskHandle<>() : base::spawn(pool.time_out(std::chrono::milliseconds(milliseconds)));
    return 0;
}

base::Task<> Pool::watch(base::Descriptor duplicate, curl_socket_t socket, int event) {
    using Stream = boost::asio::posix::stream_descriptor;
    Stream stream(base::Runtime::current().io());
    boost::system::error_code error;
    // A socket that cannot be watched leaves its transfer to the time limits.
    if (!stream.assign(duplicate.get(), error)) {
        std::ignore = duplicate.release();
        const auto readiness = event == CURL_CSELECT_IN ? Stream::wait_read : Stream::wait_write;
        while (!co_await stream.async_wait(readiness, base::use_task)) {
            act(socket, event);
        }
    }
}

base::Task<> Pool::time_out(std::chrono::milliseconds delay) {
    // Not the runtime's clock, which tests may stop: libcurl goes by the real one.
    boost::asio::steady_timer timer(base::Runtime::current().io(), delay);
    co_await timer.async_wait(base::use_task);
    act(CURL_SOCKET_TIMEOUT, 0);
}

void Pool::act(curl_socket_t socket, int event) {
    int count = 0;
    curl_multi_socket_action(multi_.get(), socket, event, &count);
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &count)) {
        suspect_ |= message->data.result == CURLE_OPERATION_TIMEDOUT;
        void* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        static_cast<Transfer*>(transfer)->finish(message->data.result);
    }
}

} // namespace castora_core::http
